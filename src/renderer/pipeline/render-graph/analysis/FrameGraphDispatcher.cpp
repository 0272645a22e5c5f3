#include "renderer/pipeline/render-graph/analysis/FrameGraphDispatcher.h"

#include <exception>

#include "base/Log.h"
#include "renderer/pipeline/render-graph/analysis/AccessFunctions.h"
#include "renderer/pipeline/render-graph/analysis/AccessGraphBuild.h"
#include "renderer/pipeline/render-graph/analysis/BarrierBuild.h"
#include "renderer/pipeline/render-graph/records/CheckedLookup.h"
#include "renderer/pipeline/render-graph/analysis/PassReorder.h"
#include "renderer/pipeline/render-graph/records/RenderGraph.h"
#include "renderer/pipeline/render-graph/records/ResourceGraph.h"

namespace ox::render {

FrameGraphDispatcher::FrameGraphDispatcher(ResourceGraph &resourceGraph, const RenderGraph &renderGraph,
                                           const LayoutGraphData &layoutGraph, pmr::memory_resource *scratch,
                                           const Allocator &alloc)
: accessGraph(alloc), resourceGraph(resourceGraph), renderGraph(renderGraph), layoutGraph(layoutGraph),
  scratch(scratch), relationGraph(alloc), _memos(alloc) {}

FrameGraphDispatcher::~FrameGraphDispatcher() {
    if (!spareRenderPassInfos) return;
    for (auto &info : accessGraph.passInfos) {
        gfx::RenderPassInfo &rp = info.renderPassInfo;
        if (rp.colorAttachments.capacity() == 0 && rp.subpasses.capacity() == 0 && rp.dependencies.capacity() == 0) {
            continue;
        }
        rp.colorAttachments.clear();
        rp.subpasses.clear();
        rp.dependencies.clear();
        rp.depthStencilAttachment = {};
        rp.depthStencilResolveAttachment = {};
        spareRenderPassInfos->push_back(std::move(rp));
    }
}

void FrameGraphDispatcher::setParalellWeight(float weight) {
    parallelWeight = weight > 1.0F ? 1.0F : (weight >= 0.0F ? weight : 0.0F);
}

bool FrameGraphDispatcher::run() {
    if (accessGraphReady) return true; // analysed once per dispatcher
    // The analysis carries states into the resources, marks textures viewed in other formats
    // and adds the views it resolves.
    resourceGraph.changed();
    Graphs graphs{renderGraph, layoutGraph, resourceGraph, accessGraph, relationGraph, spareRenderPassInfos};
    try {
        buildAccessGraph(graphs);
        accessGraphReady = true;
        if (passReorderEnabled) passReorder(*this);
        buildBarriers(*this);
    } catch (const std::exception &e) {
        OX_LOGE("render graph analysis failed: %s", e.what());
        // Start from nothing should the frame be analysed again.
        const Allocator alloc = accessGraph.vertices.get_allocator();
        accessGraph = ResourceAccessGraph(alloc);
        relationGraph = RelationGraph(alloc);
        accessGraphReady = false;
        return false;
    }
    return true;
}

RecordingMemo &FrameGraphDispatcher::memoOf(uint32_t vertex) const {
    if (_memos.size() < renderGraph.numVertices()) _memos.resize(renderGraph.numVertices());
    return _memos.at(vertex);
}

uint32_t FrameGraphDispatcher::vertexOf(uint32_t passID) const { return checkedAt(accessGraph.vertexOfPass, passID); }

const BarrierNode &FrameGraphDispatcher::getBarrier(uint32_t passID) const {
    return accessGraph.barrierNodes[vertexOf(passID)];
}

const gfx::RenderPassInfo &FrameGraphDispatcher::getRenderPassInfo(uint32_t passID) const {
    return accessGraph.passInfos[vertexOf(passID)].renderPassInfo;
}

const ResourceAccessNode &FrameGraphDispatcher::getAccessNode(uint32_t passID) const {
    return accessGraph.accessNodes[vertexOf(passID)];
}

uint32_t FrameGraphDispatcher::realResourceID(std::string_view name) const {
    return checkedAt(accessGraph.nameToResource, name);
}

std::pair<gfx::AccessFlagBit, gfx::AccessFlagBit> FrameGraphDispatcher::getResourceAccess(uint32_t passID,
                                                                                         uint32_t resourceID) const {
    const auto vertex = vertexOf(passID);
    if (resourceID >= resourceGraph.numVertices()) throwKeyNotFound(ORDERED_KEY_NOT_FOUND);
    const auto *found = findHistory(accessGraph, resourceGraph, resourceID);
    if (found == nullptr) throwKeyNotFound(ORDERED_KEY_NOT_FOUND);
    const auto &history = *found;
    const auto q = history.lower_bound(vertex);
    if (q == history.end()) return {gfx::AccessFlagBit::NONE, gfx::AccessFlagBit::NONE};
    if (q->first != vertex) return {q->second.gfxAccess, q->second.gfxAccess};
    const auto after = std::next(q);
    return {q->second.gfxAccess, after == history.end() ? q->second.gfxAccess : after->second.gfxAccess};
}

} // namespace ox::render
