#include "renderer/pipeline/render-graph/analysis/MovePass.h"

#include <algorithm>

#include "base/Log.h"
#include "renderer/pipeline/render-graph/analysis/AccessFunctions.h"
#include "renderer/pipeline/render-graph/analysis/AccessGraphBuild.h"
#include "renderer/pipeline/render-graph/records/CheckedLookup.h"
#include "renderer/pipeline/render-graph/analysis/SubresourceAnalysis.h"

namespace ox::render {

namespace {

uint32_t mipExtent(uint32_t extent, uint32_t level) {
    const auto shifted = level >= 32 ? 0U : extent >> level;
    return shifted == 0 ? 1U : shifted;
}

bool fitsRecord(const ResourceNode &record, uint32_t firstSlice, uint32_t numSlices, uint32_t mipLevel,
                uint32_t levelCount, uint32_t plane) {
    if (plane >= record.planes.size()) return false;
    const auto &slices = record.planes[plane].slices;
    if (uint64_t{firstSlice} + numSlices > slices.size()) return false;
    if (levelCount == 0 || slices.empty()) return true;
    return uint64_t{mipLevel} + levelCount <= slices.front().levels.size();
}

ResourceNode makeMoveRecord(const ResourceDesc &desc, const Allocator &alloc) {
    ResourceNode record(alloc);
    SliceMoveRecord slice(alloc);
    slice.levels.assign(desc.mipLevels, NULL_VERTEX);
    PlaneMoveRecord plane(alloc);
    plane.slices.assign(desc.depthOrArraySize, slice);
    record.planes.assign(getPlaneCount(desc.format), plane);
    return record;
}

bool canMove(const ResourceAccessGraph &ag, const ResourceGraph &g, const MovePair &pair, uint32_t source,
             uint32_t target) {
    if (ag.moveSources.find(pair.source) != ag.moveSources.end()) return false;
    if (ag.moveSources.find(pair.target) != ag.moveSources.end()) return false;
    const auto sourceResidency = g.traits[source].residency;
    if (carriesState(sourceResidency) || sourceResidency == ResourceResidency::MEMORYLESS ||
        g.traits[target].residency == ResourceResidency::MEMORYLESS) {
        return false;
    }
    const auto &from = g.descs[source];
    const auto &to = g.descs[target];
    return from.dimension == to.dimension && from.width == mipExtent(to.width, pair.targetMostDetailedMip) &&
           from.height == mipExtent(to.height, pair.targetMostDetailedMip) && from.format == to.format &&
           from.sampleCount == to.sampleCount &&
           (to.dimension != ResourceDimension::BUFFER || from.depthOrArraySize == to.depthOrArraySize);
}

gfx::ResourceRange movedRange(const ResourceGraph &g, uint32_t source, const MovePair &pair) {
    const auto &desc = g.descs[source];
    gfx::ResourceRange range{desc.width, desc.height, desc.depthOrArraySize, pair.targetFirstSlice,
                             desc.depthOrArraySize, pair.targetMostDetailedMip, desc.mipLevels,
                             pair.targetPlaneSlice, 0};
    if (const auto *tag = boost::variant2::get_if<SubresourceViewTag>(&g.vertices[source].handle)) {
        const auto &sub = g.subresourceViews[tag->index];
        range.numSlices = sub.numArraySlices;
        range.levelCount = sub.numMipLevels;
        range.planeCount = sub.numPlanes;
    }
    return range;
}

// The name and everything moved into it, at any depth, resolve to `resource`.
void alias(ResourceAccessGraph &ag, const ResourceGraph &g, std::string_view name, uint32_t resource, uint32_t depth) {
    if (depth > ag.moveSources.size()) return; // moves never form a cycle; stop if they do
    mapName(ag, name, checkedAt(g.valueIndex, name), resource, true);
    const auto uses = ag.subresourceUses.find(name);
    if (uses == ag.subresourceUses.end()) return;
    for (const auto &[rangeName, source] : uses->second) alias(ag, g, view(source), resource, depth + 1);
}

void recordMove(Graphs &graphs, const MovePair &pair) {
    auto &ag = graphs.accessGraph;
    const auto &g = graphs.resourceGraph;
    const Allocator alloc = ag.accessedNames.get_allocator();
    const auto source = checkedAt(g.valueIndex, view(pair.source));
    const auto range = movedRange(g, source, pair);
    const auto *history = findHistory(ag, g, source);
    if (history == nullptr || history->empty()) throwKeyNotFound(ORDERED_KEY_NOT_FOUND);
    const auto last = *history->rbegin(); // a copy: the target's history may be the same map's neighbour

    ag.moveSources.emplace(pair.source, AccessStatus{last.second.gfxAccess, range});
    auto uses = ag.subresourceUses.find(pair.target);
    if (uses == ag.subresourceUses.end()) uses = ag.subresourceUses.emplace(pair.target, RangeSources(alloc)).first;
    uses->second.emplace(getSubresourceNameByRange(range, alloc.resource()), pair.source);

    const auto target = checkedAt(g.valueIndex, view(pair.target));
    auto &targetHistory = historyOf(ag, g, target);
    targetHistory.clear();
    targetHistory.emplace(last.first, last.second);

    alias(ag, g, view(pair.target), target, 0);
}

} // namespace

uint32_t getPlaneCount(gfx::Format format) { return format == gfx::Format::DEPTH_STENCIL ? 2U : 1U; }

bool rangeCheck(ResourceNode &record, const ResourceDesc & /*desc*/, std::string_view /*name*/, uint32_t firstSlice,
                uint32_t numSlices, uint32_t mipLevel, uint32_t levelCount, uint32_t plane) {
    if (record.full || plane >= record.planes.size() || record.planes[plane].full) return false;
    if (numSlices == 0) return true;
    if (!fitsRecord(record, firstSlice, numSlices, mipLevel, levelCount, plane)) return false;
    auto &p = record.planes[plane];
    bool ok = true;
    for (uint32_t s = firstSlice; ok && s < firstSlice + numSlices; ++s) {
        auto &slice = p.slices[s];
        if (slice.full) {
            ok = false;
        } else if (levelCount != 0) {
            for (uint32_t j = mipLevel; ok && j < mipLevel + levelCount; ++j) {
                if (slice.levels[j] != NULL_VERTEX) {
                    ok = false;
                } else {
                    slice.levels[j] = j;
                }
            }
            slice.full = std::all_of(slice.levels.begin(), slice.levels.end(),
                                     [](uint32_t level) { return level != NULL_VERTEX; });
        }
        p.full = std::all_of(p.slices.begin(), p.slices.end(), [](const SliceMoveRecord &x) { return x.full; });
    }
    return ok;
}

bool moveValidation(const MovePass &pass, ResourceAccessGraph &ag, const ResourceGraph &g) {
    const Allocator alloc = ag.accessedNames.get_allocator();
    PmrVector<std::string_view> targets(alloc);
    bool valid = true;
    for (const auto &pair : pass.movePairs) {
        const auto source = checkedAt(g.valueIndex, view(pair.source));
        const auto target = checkedAt(g.valueIndex, view(pair.target));
        const auto &desc = g.descs[target];
        auto record = ag.moveTargets.find(pair.target);
        if (record == ag.moveTargets.end()) record = ag.moveTargets.emplace(pair.target, makeMoveRecord(desc, alloc)).first;
        targets.push_back(view(record->first));
        // Overlapping an earlier move does not stop this one; reaching outside the target does.
        const bool inside = fitsRecord(record->second, pair.targetFirstSlice, pair.numSlices,
                                       pair.targetMostDetailedMip, pair.mipLevels, pair.targetPlaneSlice);
        rangeCheck(record->second, desc, view(pair.target), pair.targetFirstSlice, pair.numSlices,
                   pair.targetMostDetailedMip, pair.mipLevels, pair.targetPlaneSlice);
        valid = valid && inside && canMove(ag, g, pair, source, target);
    }
    for (const auto name : targets) {
        auto &record = ag.moveTargets.find(name)->second;
        record.full = std::all_of(record.planes.begin(), record.planes.end(),
                                  [](const PlaneMoveRecord &p) { return p.full; });
    }
    return valid;
}

void startMovePass(Graphs &graphs, uint32_t passID, const MovePass &pass) {
    if (moveValidation(pass, graphs.accessGraph, graphs.resourceGraph)) {
        for (const auto &pair : pass.movePairs) recordMove(graphs, pair);
        return;
    }
    const Allocator alloc = graphs.accessGraph.accessedNames.get_allocator();
    for (const auto &pair : pass.movePairs) {
        CopyPass copy(alloc);
        copy.copyPairs.emplace_back(view(pair.source), view(pair.target), pair.mipLevels, pair.numSlices, 0, 0, 0,
                                    pair.targetMostDetailedMip, pair.targetFirstSlice, pair.targetPlaneSlice);
        startCopyPass(graphs, passID, copy);
    }
}

} // namespace ox::render
