

#include "renderer/pipeline/render-graph/BuilderOps.h"
#include "renderer/pipeline/render-graph/NativeBuilders.h"
#include "renderer/pipeline/render-graph/execution/BuiltinConstants.h"

namespace ox::render {

using namespace builder;

namespace {

RasterView attachmentView(AttachmentType type, gfx::LoadOp loadOp, gfx::StoreOp storeOp, gfx::ClearFlagBit flags,
                          const gfx::Color &color, const Allocator &alloc) {
    return {std::string_view{}, std::string_view{}, AccessType::WRITE, type, loadOp, storeOp, flags, color,
            gfx::ShaderStageFlagBit::NONE, alloc};
}

gfx::Color depthStencilColor(float depth, uint8_t stencil) { return {depth, static_cast<float>(stencil), 0.F, 0.F}; }

} // namespace

// ---- raster pass ----

RasterPass *NativeRenderPassBuilder::pass(const char *operation) const {
    RenderGraph *g = liveGraph(operation);
    return g ? payloadIf(RasterPassTag{}, *g, nodeID, operation) : nullptr;
}

void NativeRenderPassBuilder::addAttachment(const char *operation, const std::string &name, AttachmentType type,
                                            gfx::LoadOp loadOp, gfx::StoreOp storeOp, gfx::ClearFlagBit flags,
                                            const gfx::Color &color) {
    RasterPass *p = pass(operation);
    if (!p || p->rasterViews.find(std::string_view(name)) != p->rasterViews.end()) return;
    // Made with the map's allocator, so it moves in without its names being copied.
    const Allocator alloc = p->rasterViews.get_allocator();
    RasterView view = attachmentView(type, loadOp, storeOp, flags, color, alloc);
    view.slotID = static_cast<uint32_t>(p->rasterViews.size());
    p->rasterViews.emplace(makeString(name, alloc), std::move(view));
}

void NativeRenderPassBuilder::addRenderTarget(const std::string &name, gfx::LoadOp loadOp, gfx::StoreOp storeOp,
                                              const gfx::Color &color) {
    const ToldCall told(tellingGraph(), SetupCall::RENDER_TARGET, nodeID, std::string_view(name), loadOp, storeOp,
                        color);
    if (told.repeated()) return;
    addAttachment("addRenderTarget", name, AttachmentType::RENDER_TARGET, loadOp, storeOp, CLEAR_COLOR, color);
}

void NativeRenderPassBuilder::addDepthStencil(const std::string &name, gfx::LoadOp loadOp, gfx::StoreOp storeOp,
                                              float depth, uint8_t stencil, gfx::ClearFlagBit clearFlags) {
    const ToldCall told(tellingGraph(), SetupCall::DEPTH_STENCIL, nodeID, std::string_view(name), loadOp, storeOp,
                        depth, stencil, clearFlags);
    if (told.repeated()) return;
    addAttachment("addDepthStencil", name, AttachmentType::DEPTH_STENCIL, loadOp, storeOp, clearFlags,
                  depthStencilColor(depth, stencil));
}

void NativeRenderPassBuilder::addTexture(const std::string &name, const std::string &slotName, gfx::Sampler *sampler,
                                         uint32_t plane) {
    // The sampler is a value of the pass's.
    const ToldCall told(tellingGraph(), SetupCall::TEXTURE, nodeID, std::string_view(name), std::string_view(slotName),
                        plane);
    if (told.repeated()) {
        registerSampler(renderGraph->data[nodeID], layoutGraph, slotName, sampler);
        return;
    }
    RasterPass *p = pass("addTexture");
    if (!p) return;
    addComputeView(p->computeViews, name, sampledView(slotName, plane, p->computeViews.get_allocator()));
    registerSampler(renderGraph->data[nodeID], layoutGraph, slotName, sampler);
}

void NativeRenderPassBuilder::addStorageBuffer(const std::string &name, AccessType accessType,
                                               const std::string &slotName) {
    const ToldCall told(tellingGraph(), SetupCall::STORAGE_BUFFER, nodeID, std::string_view(name), accessType,
                        std::string_view(slotName));
    if (RasterPass *p = pass("addStorageBuffer")) addStorageView(p->computeViews, name, accessType, slotName);
}

void NativeRenderPassBuilder::addStorageImage(const std::string &name, AccessType accessType,
                                              const std::string &slotName) {
    const ToldCall told(tellingGraph(), SetupCall::STORAGE_IMAGE, nodeID, std::string_view(name), accessType,
                        std::string_view(slotName));
    if (RasterPass *p = pass("addStorageImage")) addStorageView(p->computeViews, name, accessType, slotName);
}

void NativeRenderPassBuilder::addMaterialTexture(const std::string &resourceName, gfx::ShaderStageFlagBit flags) {
    const ToldCall told(tellingGraph(), SetupCall::MATERIAL_TEXTURE, nodeID, std::string_view(resourceName), flags);
    if (RasterPass *p = pass("addMaterialTexture")) render::builder::addMaterialTexture(p->textures, resourceName, flags);
}

RenderQueueBuilder *NativeRenderPassBuilder::addQueue(QueueHint hint, const std::string &phaseName,
                                                      const std::string &passName) {
    const ToldCall told(tellingGraph(), SetupCall::QUEUE, nodeID, hint, std::string_view(phaseName),
                        std::string_view(passName));
    if (told.repeated()) {
        const uint32_t v = renderGraph->claimVertex();
        return new NativeRenderQueueBuilder(pipelineRuntime, renderGraph, v, layoutGraph,
                                            get(QueueTag{}, v, *renderGraph).phaseID);
    }
    RenderGraph *g = liveGraph("addQueue");
    if (!g) return nullptr;
    const QueueSite site = addQueueVertex(*g, layoutGraph, nodeID, layoutID, hint, phaseName, passName);
    return new NativeRenderQueueBuilder(pipelineRuntime, g, site.vertex, layoutGraph, site.phaseID);
}

void NativeRenderPassBuilder::setViewport(const gfx::Viewport &viewport) {
    const ToldCall told(tellingGraph(), SetupCall::PASS_VIEWPORT, nodeID, viewport);
    if (told.repeated()) return;
    if (RasterPass *p = pass("setViewport")) p->viewport = viewport;
}

// Versions are taken from the graph's own contents; what script says is not used.
void NativeRenderPassBuilder::setVersion(const std::string & /*name*/, uint64_t /*version*/) {}

bool NativeRenderPassBuilder::getShowStatistics() const {
    const RasterPass *p = pass("getShowStatistics");
    return p && p->showStatistics;
}

void NativeRenderPassBuilder::setShowStatistics(bool enable) {
    const ToldCall told(tellingGraph(), SetupCall::SHOW_STATISTICS, nodeID, enable);
    if (RasterPass *p = pass("setShowStatistics")) p->showStatistics = enable;
}

template <class Builder>
Builder *NativeRenderPassBuilder::addSubpass(const char *operation, uint32_t count, uint32_t quality,
                                             const std::string &subpassName) {
    RasterPass *p = pass(operation);
    if (!p) return nullptr;
    const uint32_t subpassID = addVertex(subpassName, p->subpassGraph);
    RasterSubpass payload(subpassID, count, quality, p->rasterViews.get_allocator());
    const uint32_t width = p->width;
    const uint32_t height = p->height;
    payload.viewport.width = width;
    payload.viewport.height = height;
    const uint32_t v =
        addSorted(RasterSubpassTag{}, subpassName, subpassName, *renderGraph, nodeID, std::move(payload));
    const uint32_t subpassLayout = subpassName.empty() ? layoutID : findLayout(layoutGraph, layoutID, subpassName);
    auto *builder = new Builder(pipelineRuntime, renderGraph, v, layoutGraph, subpassLayout);
    // A subpass carries its pass's frame constants (time, screen size, debug view) itself.
    updateRasterPassConstants(*renderGraph, width, height, layoutGraph, renderGraph->data[v]);
    return builder;
}

RenderSubpassBuilder *NativeRenderPassBuilder::addRenderSubpass(const std::string &subpassName) {
    return addSubpass<NativeRenderSubpassBuilder>("addRenderSubpass", 1, 0, subpassName);
}

MultisampleRenderSubpassBuilder *NativeRenderPassBuilder::addMultisampleRenderSubpass(uint32_t count,
                                                                                      uint32_t quality,
                                                                                      const std::string &subpassName) {
    return addSubpass<NativeMultisampleRenderSubpassBuilder>("addMultisampleRenderSubpass", count, quality,
                                                             subpassName);
}

ComputeSubpassBuilder *NativeRenderPassBuilder::addComputeSubpass(const std::string &subpassName) {
    RasterPass *p = pass("addComputeSubpass");
    if (!p) return nullptr;
    const uint32_t subpassID = addVertex(subpassName, p->subpassGraph);
    const uint32_t v = addSorted(ComputeSubpassTag{}, subpassName, subpassName, *renderGraph, nodeID,
                                 ComputeSubpass(subpassID, p->rasterViews.get_allocator()));
    return new NativeComputeSubpassBuilder(pipelineRuntime, renderGraph, v, layoutGraph,
                                                          findLayout(layoutGraph, layoutID, subpassName));
}

void NativeRenderPassBuilder::setCustomShaderStages(const std::string &name, gfx::ShaderStageFlagBit flags) {
    if (RasterPass *p = pass("setCustomShaderStages")) setStages(&p->rasterViews, p->computeViews, name, flags);
}

// ---- raster subpasses ----

template <class Interface>
void NativeRasterSubpassBuilderBase<Interface>::addRenderTarget(const std::string &name, AccessType accessType,
                                                                const std::string &slotName, gfx::LoadOp loadOp,
                                                                gfx::StoreOp storeOp, const gfx::Color &color) {
    if (!this->liveGraph("addRenderTarget")) return;
    if (auto refs = subpassRefs(RasterSubpassTag{}, *this->renderGraph, this->nodeID, "addRenderTarget")) {
        addSubpassRasterView(refs, name, slotName, {}, accessType, AttachmentType::RENDER_TARGET, loadOp, storeOp,
                             CLEAR_COLOR, color);
    }
}

template <class Interface>
void NativeRasterSubpassBuilderBase<Interface>::addDepthStencil(const std::string &name, AccessType accessType,
                                                                const std::string &depthSlotName,
                                                                const std::string &stencilSlotName,
                                                                gfx::LoadOp loadOp, gfx::StoreOp storeOp, float depth,
                                                                uint8_t stencil, gfx::ClearFlagBit clearFlags) {
    if (!this->liveGraph("addDepthStencil")) return;
    if (auto refs = subpassRefs(RasterSubpassTag{}, *this->renderGraph, this->nodeID, "addDepthStencil")) {
        addSubpassRasterView(refs, name, depthSlotName, stencilSlotName, accessType, AttachmentType::DEPTH_STENCIL,
                             loadOp, storeOp, clearFlags, depthStencilColor(depth, stencil));
    }
}

namespace {
// A compute view lands in the subpass's record first, then in the subpass.
template <class Refs>
void addSubpassComputeView(const Refs &refs, std::string_view name, const ComputeView &view) {
    addComputeView(refs.record->computeViews, name, view);
    addComputeView(refs.subpass->computeViews, name, view);
}

template <class Tag, class Fn>
void onSubpass(const NativeSetter &self, RenderGraph *live, Tag kind, const char *operation, Fn &&fn) {
    if (!live) return;
    if (auto refs = subpassRefs(kind, *live, self.nodeID, operation)) fn(refs);
}
} // namespace

template <class Interface>
void NativeRasterSubpassBuilderBase<Interface>::addTexture(const std::string &name, const std::string &slotName,
                                                           gfx::Sampler *sampler, uint32_t plane) {
    onSubpass(*this, this->liveGraph("addTexture"), RasterSubpassTag{}, "addTexture", [&](const auto &refs) {
        addSubpassComputeView(refs, name, sampledView(slotName, plane, refs.record->computeViews.get_allocator()));
        registerSampler(this->renderGraph->data[this->nodeID], this->layoutGraph, slotName, sampler);
    });
}

template <class Interface>
void NativeRasterSubpassBuilderBase<Interface>::addStorageBuffer(const std::string &name, AccessType accessType,
                                                                 const std::string &slotName) {
    onSubpass(*this, this->liveGraph("addStorageBuffer"), RasterSubpassTag{}, "addStorageBuffer",
              [&](const auto &refs) {
                  addSubpassComputeView(refs, name,
                                        storageView(slotName, accessType, refs.record->computeViews.get_allocator()));
              });
}

template <class Interface>
void NativeRasterSubpassBuilderBase<Interface>::addStorageImage(const std::string &name, AccessType accessType,
                                                                const std::string &slotName) {
    onSubpass(*this, this->liveGraph("addStorageImage"), RasterSubpassTag{}, "addStorageImage",
              [&](const auto &refs) {
                  addSubpassComputeView(refs, name,
                                        storageView(slotName, accessType, refs.record->computeViews.get_allocator()));
              });
}

template <class Interface>
void NativeRasterSubpassBuilderBase<Interface>::setViewport(const gfx::Viewport &viewport) {
    RenderGraph *g = this->liveGraph("setViewport");
    if (auto *sub = g ? payloadIf(RasterSubpassTag{}, *g, this->nodeID, "setViewport") : nullptr) {
        sub->viewport = viewport;
    }
}

template <class Interface>
RenderQueueBuilder *NativeRasterSubpassBuilderBase<Interface>::addQueue(QueueHint hint, const std::string &phaseName,
                                                                        const std::string &passName) {
    RenderGraph *g = this->liveGraph("addQueue");
    if (!g) return nullptr;
    const QueueSite site =
        addQueueVertex(*g, this->layoutGraph, this->nodeID, this->layoutID, hint, phaseName, passName);
    return new
        NativeRenderQueueBuilder(this->pipelineRuntime, g, site.vertex, this->layoutGraph, site.phaseID);
}

template <class Interface>
bool NativeRasterSubpassBuilderBase<Interface>::getShowStatistics() const {
    RenderGraph *g = this->liveGraph("getShowStatistics");
    const auto *sub = g ? payloadIf(RasterSubpassTag{}, *g, this->nodeID, "getShowStatistics") : nullptr;
    return sub && sub->showStatistics;
}

template <class Interface>
void NativeRasterSubpassBuilderBase<Interface>::setShowStatistics(bool enable) {
    RenderGraph *g = this->liveGraph("setShowStatistics");
    if (auto *sub = g ? payloadIf(RasterSubpassTag{}, *g, this->nodeID, "setShowStatistics") : nullptr) {
        sub->showStatistics = enable;
    }
}

template <class Interface>
void NativeRasterSubpassBuilderBase<Interface>::setCustomShaderStages(const std::string &name,
                                                                      gfx::ShaderStageFlagBit flags) {
    onSubpass(*this, this->liveGraph("setCustomShaderStages"), RasterSubpassTag{}, "setCustomShaderStages",
              [&](const auto &refs) {
                  setStages(&refs.record->rasterViews, refs.record->computeViews, name, flags);
                  setStages(&refs.subpass->rasterViews, refs.subpass->computeViews, name, flags);
              });
}

template class NativeRasterSubpassBuilderBase<RenderSubpassBuilder>;
template class NativeRasterSubpassBuilderBase<MultisampleRenderSubpassBuilder>;

namespace {
void appendResolve(const SubpassRefs<RasterSubpass> &refs, const ResolvePair &pair) {
    refs.subpass->resolvePairs.push_back(pair);
    refs.record->resolvePairs.push_back(pair);
}
} // namespace

void NativeMultisampleRenderSubpassBuilder::resolveRenderTarget(const std::string &source, const std::string &target) {
    onSubpass(*this, liveGraph("resolveRenderTarget"), RasterSubpassTag{}, "resolveRenderTarget",
              [&](const auto &refs) {
                  appendResolve(refs, makeColorResolve(source, target, refs.record->resolvePairs.get_allocator()));
              });
}

void NativeMultisampleRenderSubpassBuilder::resolveDepthStencil(const std::string &source, const std::string &target,
                                                                gfx::ResolveMode depthMode,
                                                                gfx::ResolveMode stencilMode) {
    onSubpass(*this, liveGraph("resolveDepthStencil"), RasterSubpassTag{}, "resolveDepthStencil",
              [&](const auto &refs) {
                  appendResolve(refs, makeDepthStencilResolve(source, target, depthMode, stencilMode,
                                                              refs.record->resolvePairs.get_allocator()));
              });
}

// ---- multisample pass: the pass's single subpass takes everything but the setter ----

NativeMultisampleRenderPassBuilder::NativeMultisampleRenderPassBuilder(PipelineRuntime *pipelineRuntime,
                                                                       RenderGraph *renderGraph, uint32_t nodeID,
                                                                       const LayoutGraphData *layoutGraph,
                                                                       uint32_t layoutID, uint32_t subpassID,
                                                                       uint32_t subpassLayoutID)
: NativeSetterFor(pipelineRuntime, renderGraph, nodeID, layoutGraph, layoutID),
  subpassID(subpassID),
  subpassLayoutID(subpassLayoutID) {}

namespace {
template <class Fn>
void onMultisampleSubpass(const NativeMultisampleRenderPassBuilder &self, RenderGraph *live, const char *operation,
                          Fn &&fn) {
    if (!live || self.subpassID >= live->numVertices()) return;
    if (auto refs = subpassRefs(RasterSubpassTag{}, *live, self.subpassID, operation)) fn(refs);
}
} // namespace

void NativeMultisampleRenderPassBuilder::addRenderTarget(const std::string &name, gfx::LoadOp loadOp,
                                                         gfx::StoreOp storeOp, const gfx::Color &color) {
    onMultisampleSubpass(*this, liveGraph("addRenderTarget"), "addRenderTarget", [&](const auto &refs) {
        addSubpassRasterView(refs, name, {}, {}, AccessType::WRITE, AttachmentType::RENDER_TARGET, loadOp, storeOp,
                             CLEAR_COLOR, color);
    });
}

void NativeMultisampleRenderPassBuilder::addDepthStencil(const std::string &name, gfx::LoadOp loadOp,
                                                         gfx::StoreOp storeOp, float depth, uint8_t stencil,
                                                         gfx::ClearFlagBit clearFlags) {
    onMultisampleSubpass(*this, liveGraph("addDepthStencil"), "addDepthStencil", [&](const auto &refs) {
        addSubpassRasterView(refs, name, {}, {}, AccessType::WRITE, AttachmentType::DEPTH_STENCIL, loadOp, storeOp,
                             clearFlags, depthStencilColor(depth, stencil));
    });
}

void NativeMultisampleRenderPassBuilder::addTexture(const std::string &name, const std::string &slotName,
                                                    gfx::Sampler *sampler, uint32_t plane) {
    onMultisampleSubpass(*this, liveGraph("addTexture"), "addTexture", [&](const auto &refs) {
        addSubpassComputeView(refs, name, sampledView(slotName, plane, refs.record->computeViews.get_allocator()));
        registerSampler(renderGraph->data[subpassID], layoutGraph, slotName, sampler);
    });
}

void NativeMultisampleRenderPassBuilder::addStorageBuffer(const std::string &name, AccessType accessType,
                                                          const std::string &slotName) {
    onMultisampleSubpass(*this, liveGraph("addStorageBuffer"), "addStorageBuffer", [&](const auto &refs) {
        addSubpassComputeView(refs, name, storageView(slotName, accessType, refs.record->computeViews.get_allocator()));
    });
}

void NativeMultisampleRenderPassBuilder::addStorageImage(const std::string &name, AccessType accessType,
                                                         const std::string &slotName) {
    onMultisampleSubpass(*this, liveGraph("addStorageImage"), "addStorageImage", [&](const auto &refs) {
        addSubpassComputeView(refs, name, storageView(slotName, accessType, refs.record->computeViews.get_allocator()));
    });
}

RenderQueueBuilder *NativeMultisampleRenderPassBuilder::addQueue(QueueHint hint, const std::string &phaseName,
                                                                 const std::string &passName) {
    RenderGraph *g = liveGraph("addQueue");
    if (!g || subpassID >= g->numVertices()) return nullptr;
    const QueueSite site = addQueueVertex(*g, layoutGraph, subpassID, layoutID, hint, phaseName, passName);
    return new NativeRenderQueueBuilder(pipelineRuntime, g, site.vertex, layoutGraph, site.phaseID);
}

void NativeMultisampleRenderPassBuilder::setViewport(const gfx::Viewport &viewport) {
    onMultisampleSubpass(*this, liveGraph("setViewport"), "setViewport",
                         [&](const auto &refs) { refs.subpass->viewport = viewport; });
}

void NativeMultisampleRenderPassBuilder::setVersion(const std::string & /*name*/, uint64_t /*version*/) {}

bool NativeMultisampleRenderPassBuilder::getShowStatistics() const {
    bool shown = false;
    onMultisampleSubpass(*this, liveGraph("getShowStatistics"), "getShowStatistics",
                         [&](const auto &refs) { shown = refs.subpass->showStatistics; });
    return shown;
}

void NativeMultisampleRenderPassBuilder::setShowStatistics(bool enable) {
    onMultisampleSubpass(*this, liveGraph("setShowStatistics"), "setShowStatistics",
                         [&](const auto &refs) { refs.subpass->showStatistics = enable; });
}

void NativeMultisampleRenderPassBuilder::resolveRenderTarget(const std::string &source, const std::string &target) {
    onMultisampleSubpass(*this, liveGraph("resolveRenderTarget"), "resolveRenderTarget", [&](const auto &refs) {
        appendResolve(refs, makeColorResolve(source, target, refs.record->resolvePairs.get_allocator()));
    });
}

void NativeMultisampleRenderPassBuilder::resolveDepthStencil(const std::string &source, const std::string &target,
                                                             gfx::ResolveMode depthMode,
                                                             gfx::ResolveMode stencilMode) {
    onMultisampleSubpass(*this, liveGraph("resolveDepthStencil"), "resolveDepthStencil", [&](const auto &refs) {
        appendResolve(refs, makeDepthStencilResolve(source, target, depthMode, stencilMode,
                                                    refs.record->resolvePairs.get_allocator()));
    });
}

} // namespace ox::render
