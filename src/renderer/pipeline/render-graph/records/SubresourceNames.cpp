#include "renderer/pipeline/render-graph/records/SubresourceNames.h"

#include <boost/container/flat_set.hpp>

#include "base/Log.h"
#include "renderer/pipeline/render-graph/records/CheckedLookup.h"

namespace ox::render {

namespace {

constexpr std::string_view DEPTH_PLANE = "depth";
constexpr std::string_view STENCIL_PLANE = "stencil";

uint32_t checkedVertex(std::string_view name, const ResourceGraph &g) {
    const auto v = findVertex(name, g);
    if (v == NULL_VERTEX) throwKeyNotFound(HASHED_KEY_NOT_FOUND);
    return v;
}

bool hasParent(uint32_t v, const ResourceGraph &g) {
    const auto &in = g.vertices[v].inEdges;
    return !in.empty() && in.front() != NULL_VERTEX;
}

// A slot name counts when it names something: empty and "_" stand for none.
bool isPresent(const PmrString &slot) { return !slot.empty() && view(slot) != "_"; }

} // namespace

PmrString concatResName(std::string_view a, std::string_view b, pmr::memory_resource *scratch) {
    PmrString name(scratch);
    name.reserve(a.size() + 1 + b.size());
    name.append(a.data(), a.size()).append(1, '/').append(b.data(), b.size());
    return name;
}

PmrString getSubresNameByPlane(std::string_view name, uint32_t planeID, const ResourceGraph &g,
                               pmr::memory_resource *scratch) {
    const auto v = checkedVertex(name, g);
    const auto &desc = g.descs[v];
    if (desc.format == gfx::Format::DEPTH_STENCIL) {
        return concatResName(name, planeID != 0 ? STENCIL_PLANE : DEPTH_PLANE, scratch);
    }
    if (!hasParent(v, g)) return makeString(name, Allocator(scratch));
    if (desc.dimension == ResourceDimension::TEXTURE2D && desc.depthOrArraySize >= 2) {
        // The leaves below the view, sorted by name; an iterative walk, as views nest.
        boost::container::flat_set<std::string_view, std::less<>, PmrAlloc<std::string_view>> leaves(scratch);
        PmrVector<uint32_t> stack(scratch);
        stack.assign(g.vertices[v].outEdges.begin(), g.vertices[v].outEdges.end());
        while (!stack.empty()) {
            const auto u = stack.back();
            stack.pop_back();
            const auto &children = g.vertices[u].outEdges;
            if (children.empty()) {
                leaves.insert(view(g.names[u]));
            } else {
                stack.insert(stack.end(), children.begin(), children.end());
            }
        }
        if (planeID < leaves.size()) return makeString(*(leaves.begin() + planeID), Allocator(scratch));
        OX_LOGE("render graph: %.*s has no plane %u", static_cast<int>(name.size()), name.data(), planeID);
    }
    return PmrString(scratch);
}

uint32_t locateSubres(uint32_t resourceID, const ResourceGraph &g, std::string_view suffix) {
    const auto full = concatResName(view(g.names[resourceID]), suffix, g.names.get_allocator().resource());
    return findVertex(view(full), g);
}

uint32_t locateSubres(std::string_view name, const ResourceGraph &g, uint32_t basePlane,
                      pmr::memory_resource *scratch) {
    if (basePlane == NULL_VERTEX) return findVertex(name, g);
    const auto plane = getSubresNameByPlane(name, basePlane, g, scratch);
    return findVertex(view(plane), g);
}

uint32_t realID(std::string_view name, const ResourceGraph &g) {
    auto v = checkedVertex(name, g);
    // Bounded by the vertex count, so a malformed parent cycle cannot hang the frame.
    for (uint32_t steps = 0; hasParent(v, g) && steps < g.numVertices(); ++steps) v = g.vertices[v].inEdges.front();
    return v;
}

void extractNames(std::string_view name, const RasterView &rasterView, PmrVector<NameAndPlane> &names) {
    auto *scratch = names.get_allocator().resource();
    if (rasterView.attachmentType == AttachmentType::DEPTH_STENCIL) {
        const bool nested = name.find('/') != std::string_view::npos;
        auto planeName = [&](std::string_view plane) {
            return nested ? makeString(name, Allocator(scratch)) : concatResName(name, plane, scratch);
        };
        if (isPresent(rasterView.slotName)) names.emplace_back(planeName(DEPTH_PLANE), 0);
        if (isPresent(rasterView.stencilSlotName)) names.emplace_back(planeName(STENCIL_PLANE), 1);
    }
    if (names.empty()) names.emplace_back(makeString(name, Allocator(scratch)), 0);
}

} // namespace ox::render
