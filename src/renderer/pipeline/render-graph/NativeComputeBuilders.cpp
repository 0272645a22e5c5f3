

#include "renderer/pipeline/render-graph/BuilderOps.h"
#include "renderer/pipeline/render-graph/NativeBuilders.h"

namespace ox::render {

using namespace builder;

namespace {

// The hints a compute queue carries: its own pass's queues 0, a subpass's queues those of a
// queue built from a phase and a pass layout alone.
constexpr auto COMPUTE_PASS_QUEUE_HINT = static_cast<QueueHint>(0);
constexpr auto COMPUTE_SUBPASS_QUEUE_HINT = static_cast<QueueHint>(1);

ComputeQueueBuilder *addComputeQueue(const NativeSetter &self, RenderGraph *g, QueueHint hint,
                                     std::string_view phaseName, std::string_view passName) {
    if (!g) return nullptr;
    const QueueSite site = addQueueVertex(*g, self.layoutGraph, self.nodeID, self.layoutID, hint, phaseName, passName);
    return new
        NativeComputeQueueBuilder(self.pipelineRuntime, g, site.vertex, self.layoutGraph, site.phaseID);
}

template <class Fn>
void onComputeSubpass(const NativeSetter &self, RenderGraph *live, const char *operation, Fn &&fn) {
    if (!live) return;
    if (auto refs = subpassRefs(ComputeSubpassTag{}, *live, self.nodeID, operation)) fn(refs);
}

template <class Refs>
void addBoth(const Refs &refs, std::string_view name, const ComputeView &view) {
    addComputeView(refs.record->computeViews, name, view);
    addComputeView(refs.subpass->computeViews, name, view);
}

} // namespace

// ---- compute subpass ----

void NativeComputeSubpassBuilder::addRenderTarget(const std::string &name, const std::string &slotName) {
    onComputeSubpass(*this, liveGraph("addRenderTarget"), "addRenderTarget", [&](const auto &refs) {
        addSubpassRasterView(refs, name, slotName, {}, AccessType::READ, AttachmentType::RENDER_TARGET,
                             gfx::LoadOp::LOAD, gfx::StoreOp::STORE, gfx::ClearFlagBit::NONE, gfx::Color{});
    });
}

void NativeComputeSubpassBuilder::addTexture(const std::string &name, const std::string &slotName,
                                             gfx::Sampler *sampler, uint32_t plane) {
    onComputeSubpass(*this, liveGraph("addTexture"), "addTexture", [&](const auto &refs) {
        addBoth(refs, name, sampledView(slotName, plane, refs.record->computeViews.get_allocator()));
        registerSampler(renderGraph->data[nodeID], layoutGraph, slotName, sampler);
    });
}

void NativeComputeSubpassBuilder::addStorageBuffer(const std::string &name, AccessType accessType,
                                                   const std::string &slotName) {
    onComputeSubpass(*this, liveGraph("addStorageBuffer"), "addStorageBuffer", [&](const auto &refs) {
        addBoth(refs, name, storageView(slotName, accessType, refs.record->computeViews.get_allocator()));
    });
}

void NativeComputeSubpassBuilder::addStorageImage(const std::string &name, AccessType accessType,
                                                  const std::string &slotName) {
    onComputeSubpass(*this, liveGraph("addStorageImage"), "addStorageImage", [&](const auto &refs) {
        addBoth(refs, name, storageView(slotName, accessType, refs.record->computeViews.get_allocator()));
    });
}

ComputeQueueBuilder *NativeComputeSubpassBuilder::addQueue(const std::string &phaseName, const std::string &passName) {
    return addComputeQueue(*this, liveGraph("addQueue"), COMPUTE_SUBPASS_QUEUE_HINT, phaseName, passName);
}

void NativeComputeSubpassBuilder::setCustomShaderStages(const std::string &name, gfx::ShaderStageFlagBit flags) {
    onComputeSubpass(*this, liveGraph("setCustomShaderStages"), "setCustomShaderStages", [&](const auto &refs) {
        setStages(&refs.record->rasterViews, refs.record->computeViews, name, flags);
        setStages(&refs.subpass->rasterViews, refs.subpass->computeViews, name, flags);
    });
}

// ---- compute pass ----

ComputePass *NativeComputePassBuilder::pass(const char *operation) const {
    RenderGraph *g = liveGraph(operation);
    return g ? payloadIf(ComputePassTag{}, *g, nodeID, operation) : nullptr;
}

void NativeComputePassBuilder::addTexture(const std::string &name, const std::string &slotName, gfx::Sampler *sampler,
                                          uint32_t plane) {
    ComputePass *p = pass("addTexture");
    if (!p) return;
    addComputeView(p->computeViews, name, sampledView(slotName, plane, p->computeViews.get_allocator()));
    registerSampler(renderGraph->data[nodeID], layoutGraph, slotName, sampler);
}

void NativeComputePassBuilder::addStorageBuffer(const std::string &name, AccessType accessType,
                                                const std::string &slotName) {
    if (ComputePass *p = pass("addStorageBuffer")) addStorageView(p->computeViews, name, accessType, slotName);
}

void NativeComputePassBuilder::addStorageImage(const std::string &name, AccessType accessType,
                                               const std::string &slotName) {
    if (ComputePass *p = pass("addStorageImage")) addStorageView(p->computeViews, name, accessType, slotName);
}

void NativeComputePassBuilder::addMaterialTexture(const std::string &resourceName, gfx::ShaderStageFlagBit flags) {
    if (ComputePass *p = pass("addMaterialTexture")) render::builder::addMaterialTexture(p->textures, resourceName, flags);
}

ComputeQueueBuilder *NativeComputePassBuilder::addQueue(const std::string &phaseName, const std::string &passName) {
    return addComputeQueue(*this, liveGraph("addQueue"), COMPUTE_PASS_QUEUE_HINT, phaseName, passName);
}

void NativeComputePassBuilder::setCustomShaderStages(const std::string &name, gfx::ShaderStageFlagBit flags) {
    if (ComputePass *p = pass("setCustomShaderStages")) setStages(nullptr, p->computeViews, name, flags);
}

} // namespace ox::render
