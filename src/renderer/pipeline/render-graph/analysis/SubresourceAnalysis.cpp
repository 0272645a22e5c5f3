#include "renderer/pipeline/render-graph/analysis/SubresourceAnalysis.h"

#include <string>

#include "base/Log.h"
#include "renderer/pipeline/render-graph/analysis/AccessFunctions.h"
#include "renderer/pipeline/render-graph/records/CheckedLookup.h"
#include "renderer/pipeline/render-graph/records/SubresourceNames.h"

namespace ox::render {

namespace {

uint16_t low16(uint32_t value) { return static_cast<uint16_t>(value); }

// Maps every source moved into `target` to the resource `target` resolves to, or, when the
// target holds several ranges, to a view of that resource covering the source's range; then
// does the same for what was moved into each source. Chains are bounded by the sources' count.
void resolve(ResourceAccessGraph &ag, ResourceGraph &g, const RangeSources &records, std::string_view target,
             uint32_t depth) {
    OX_FAIL_IF(depth > ag.moveSources.size(), ,
               "Render graph: moves into %.*s form a cycle", static_cast<int>(target.size()), target.data());
    const auto alloc = ag.accessedNames.get_allocator();
    for (const auto &[rangeName, source] : records) {
        const auto targetID = checkedAt(ag.nameToResource, target);
        auto resolved = targetID;
        if (records.size() > 1) {
            const auto &status = checkedAt(ag.moveSources, view(source), FLAT_KEY_NOT_FOUND);
            const auto viewName = concatResName(view(g.names[targetID]), view(source), alloc.resource());
            resolved = findVertex(view(viewName), g);
            if (resolved == NULL_VERTEX) {
                const auto desc = g.descs[targetID];
                resolved = addSubresourceViewVertex(view(viewName), desc, g.traits[targetID].residency,
                                                    makePointSamplerInfo(), makeSubresourceView(desc, status.range),
                                                    g, targetID);
            }
        }
        mapName(ag, view(source), checkedAt(g.valueIndex, view(source)), resolved, true);
        if (const auto inner = ag.subresourceUses.find(source); inner != ag.subresourceUses.end()) {
            resolve(ag, g, inner->second, view(source), depth + 1);
        }
    }
}

} // namespace

void subresourceAnalysis(ResourceAccessGraph &ag, ResourceGraph &g) {
    for (const auto &[target, records] : ag.subresourceUses) {
        if (records.size() > 1 && ag.moveSources.find(target) == ag.moveSources.end()) {
            resolve(ag, g, records, view(target), 0);
        }
    }
}

PmrString getSubresourceNameByRange(const gfx::ResourceRange &range, pmr::memory_resource *scratch) {
    PmrString name(scratch);
    for (const auto field : {range.basePlane, range.planeCount, range.firstSlice, range.numSlices, range.mipLevel,
                             range.levelCount}) {
        if (!name.empty()) name.push_back('_');
        const auto digits = std::to_string(field);
        name.append(digits.data(), digits.size());
    }
    return name;
}

SubresourceView makeSubresourceView(const ResourceDesc &desc, const gfx::ResourceRange &range) {
    return {nullptr,
            desc.format,
            low16(range.mipLevel),
            low16(range.levelCount),
            low16(range.firstSlice),
            low16(range.numSlices),
            low16(range.basePlane),
            low16(range.planeCount)};
}

gfx::SamplerInfo makePointSamplerInfo() {
    gfx::SamplerInfo info;
    info.minFilter = gfx::Filter::POINT;
    info.magFilter = gfx::Filter::POINT;
    info.mipFilter = gfx::Filter::POINT;
    info.addressU = gfx::Address::WRAP;
    info.addressV = gfx::Address::WRAP;
    info.addressW = gfx::Address::WRAP;
    info.maxAnisotropy = 0;
    info.cmpFunc = gfx::ComparisonFunc::ALWAYS;
    return info;
}

gfx::ResourceRange getOriginRange(uint32_t resourceID, const gfx::ResourceRange &range, const ResourceGraph &g) {
    auto out = range;
    const auto parentOf = [&g](uint32_t v) {
        const auto &in = g.vertices[v].inEdges;
        return in.empty() ? NULL_VERTEX : in.front();
    };
    auto p = parentOf(resourceID);
    for (uint32_t steps = 0; p != NULL_VERTEX && g.isTextureView(p) && steps < g.numVertices(); ++steps) {
        const auto *sub = boost::variant2::get_if<SubresourceViewTag>(&g.vertices[p].handle);
        // A format view covers its parent whole: there is nothing to add.
        OX_FAIL_IF(sub == nullptr, out, "Resource graph: %s lies below a format view", g.names[resourceID].c_str());
        const auto &record = g.subresourceViews[sub->index];
        out.firstSlice += record.firstArraySlice;
        out.mipLevel += record.indexOrFirstMipLevel;
        out.basePlane += record.firstPlane;
        p = parentOf(p);
    }
    return out;
}

uint32_t addSubresourceViewVertex(std::string_view name, const ResourceDesc &desc, ResourceResidency residency,
                                  const gfx::SamplerInfo &sampler, const SubresourceView &view, ResourceGraph &g,
                                  uint32_t parent) {
    return addVertex(SubresourceViewTag{}, name, desc, ResourceTraits{residency}, sampler, view, g, parent);
}

} // namespace ox::render
