#include "renderer/pipeline/forward/ForwardStage.h"

#include <algorithm>

#include "gfx/frame-graph/FrameGraph.h"
#include "gfx/base/GFXCommandBuffer.h"
#include "gfx/base/GFXDevice.h"
#include "gfx/base/GFXFramebuffer.h"
#include "shading/layouts/Define.h"
#include "renderer/pipeline/classic/FrameGraphTargets.h"
#include "renderer/pipeline/classic/InstancedBuffer.h"
#include "renderer/pipeline/classic/PassLookup.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/classic/PipelineUBO.h"
#include "renderer/pipeline/classic/PlanarShadowQueue.h"
#include "renderer/pipeline/classic/RenderAdditiveLightQueue.h"
#include "renderer/pipeline/classic/RenderInstancedQueue.h"
#include "renderer/pipeline/classic/RenderPipeline.h"
#include "renderer/pipeline/classic/RenderQueue.h"
#include "renderer/pipeline/classic/UIPhase.h"
#include "renderer/pipeline/forward/ForwardPipeline.h"
#include "scene/Camera.h"
#include "scene/Model.h"
#include "scene/SubModel.h"

namespace ox::pipeline {

namespace {

constexpr framegraph::PassInsertPoint FORWARD_INSERT_POINT = 100;
// Queue positions the pass records; further queues are filled but never drawn.
constexpr size_t OPAQUE_QUEUE = 0;
constexpr size_t TRANSPARENT_QUEUE = 1;

const StringHandle &forwardPassHandle() {
    static const StringHandle handle = framegraph::FrameGraph::stringToHandle("forwardPass");
    return handle;
}

constexpr uint32_t CLEAR_COLOR = 0x1;
constexpr uint32_t CLEAR_DEPTH = 0x2;
constexpr uint32_t CLEAR_STENCIL = 0x4;
constexpr auto COLOR_ATTACHMENT_WRITE = static_cast<gfx::AccessFlagBit>(0x200000);
constexpr auto DEPTH_STENCIL_ATTACHMENT_WRITE = static_cast<gfx::AccessFlagBit>(0x400000);

// The pass's instanced buffer takes the sub-model; out of line, so that the walk's loop, where
// instancing is rare, keeps its values in registers.
[[gnu::noinline]] void addInstanced(RenderInstancedQueue &queue, scene::SubModel *subModel, uint32_t passIndex,
                                    scene::Pass &pass) {
    auto *buffer = static_cast<InstancedBuffer *>(pass.getInstancedBuffer());
    if (!buffer) return;
    buffer->merge(subModel, passIndex);
    queue.add(buffer);
}

} // namespace

const RenderStageInfo &ForwardStage::getInitializeInfo() {
    static const RenderStageInfo info = opaqueThenTransparentStageInfo("ForwardStage", 10);
    return info;
}

ForwardStage::ForwardStage() : _instancedQueue(new RenderInstancedQueue()), _uiPhase(std::make_unique<UIPhase>()) {}

ForwardStage::~ForwardStage() = default;

bool ForwardStage::initialize(const RenderStageInfo &info) {
    RenderStage::initialize(info);
    _renderQueueDescriptors = info.renderQueues;
    _phaseID = getPhaseID("default");
    return true;
}

void ForwardStage::activate(RenderPipeline *pipeline, RenderFlow *flow) {
    RenderStage::activate(pipeline, flow);
    if (!canHost(pipeline)) return;
    if (!_instancedQueue) _instancedQueue = new RenderInstancedQueue();
    createRenderQueues(true);
    _additiveLightQueue = std::make_unique<RenderAdditiveLightQueue>(pipeline);
    _planarShadowQueue = std::make_unique<PlanarShadowQueue>(pipeline);
    // A stage destroyed and activated again starts its UI phase anew.
    if (!_uiPhase) _uiPhase = std::make_unique<UIPhase>();
    _uiPhase->activate(pipeline);
}

void ForwardStage::destroy() {
    _instancedQueue = nullptr;
    _additiveLightQueue.reset();
    if (_planarShadowQueue) _planarShadowQueue->destroy();
    _planarShadowQueue.reset();
    _uiPhase.reset();
    RenderStage::destroy();
}

void ForwardStage::dispenseRenderObject2Queues() {
    if (!_pipeline->isRenderQueueReset() || queuesStillHold()) return;
    _instancedQueue->clear();
    for (auto *queue : _renderQueues) queue->clear();
    // Every pass reaching the queues is of the stage's phase.
    findQueuesFor(_phaseID);

    // Locals: the queues' stores could alias members and lists read through pointers, which the
    // loop would otherwise read again for every pass.
    const uint32_t phase = _phaseID;
    const std::vector<RenderQueue *> *queuesFor = _queuesFor;
    for (const RenderObject &ro : _pipeline->getPipelineSceneData()->getRenderObjects()) {
        for (const IntrusivePtr<scene::SubModel> &held : ro.model->getSubModels()) {
            scene::SubModel *subModel = held.get();
            if (!subModel || !subModel->isDrawable()) continue;
            const auto &passes = *subModel->getPasses();
            const auto passCount = static_cast<uint32_t>(passes.size());
            for (uint32_t j = 0; j < passCount; ++j) {
                scene::Pass *pass = passes[j];
                if (pass->getPhase() != phase || pass->getPassID() != NO_PASS) continue;
                if (pass->getBatchingScheme() == BATCHING_INSTANCING) {
                    addInstanced(*_instancedQueue, subModel, j, *pass);
                } else {
                    for (RenderQueue *queue : queuesFor[isBlended(*pass)]) queue->add(ro, *subModel, j, *pass);
                }
            }
        }
    }
    _instancedQueue->sort();
    for (auto *queue : _renderQueues) queue->sort();
    noteQueuesFilled();
}

void ForwardStage::render(scene::Camera *camera) {
    // Only a stage activated for a started pipeline (and not destroyed since) draws.
    if (!canRender(camera) || !_instancedQueue || !_additiveLightQueue || !_planarShadowQueue || !_uiPhase) return;
    RenderPipeline *pipeline = _pipeline;
    PipelineSceneData *sceneData = pipeline->getPipelineSceneData();
    const float shadingScale = sceneData->getShadingScale();
    _renderArea = RenderPipeline::getRenderArea(camera);
    dispenseRenderObject2Queues();

    gfx::CommandBuffer *cmdBuff = pipeline->getCommandBuffers()[0];
    pipeline->getPipelineUBO()->updateShadowUBO(camera);
    _instancedQueue->uploadBuffers(cmdBuff);
    _additiveLightQueue->gatherLightPasses(camera, cmdBuff);
    _planarShadowQueue->gatherShadowPasses(camera, cmdBuff);
    const uint32_t cameraOffset = pipeline->getPipelineUBO()->getCurrentCameraUBOOffset();

    struct RenderData {
        framegraph::TextureHandle outputTex;
        framegraph::TextureHandle depth;
    };

    const uint32_t clearFlags = static_cast<uint32_t>(camera->clearFlag);
    if (clearFlags & CLEAR_COLOR) {
        _clearColors[0].x = camera->clearColor.x;
        _clearColors[0].y = camera->clearColor.y;
        _clearColors[0].z = camera->clearColor.z;
    }
    _clearColors[0].w = camera->clearColor.w;

    auto setup = [&](framegraph::PassNodeBuilder &builder, RenderData &data) {
        const uint32_t limit = pipeline->getDevice()->getCapabilities().maxTextureSize;
        const uint32_t width = scaledSize(camera->window->getWidth(), shadingScale, limit);
        const uint32_t height = scaledSize(camera->window->getHeight(), shadingScale, limit);
        gfx::TextureUsageBit colorUsage = gfx::TextureUsageBit::COLOR_ATTACHMENT;
        if (shadingScale != 1.0F) colorUsage = colorUsage | gfx::TextureUsageBit::TRANSFER_SRC;
        const gfx::Format colorFormat = sceneData->isHDR() ? gfx::Format::RGBA16F : gfx::Format::RGBA8;
        data.outputTex = builder.createResource<framegraph::Texture>(
            RenderPipeline::fgStrHandleOutColorTexture, targetDescriptor(colorUsage, colorFormat, width, height));
        data.depth = builder.createResource<framegraph::Texture>(
            RenderPipeline::fgStrHandleOutDepthTexture,
            targetDescriptor(gfx::TextureUsageBit::DEPTH_STENCIL_ATTACHMENT, gfx::Format::DEPTH_STENCIL, width,
                             height));

        framegraph::RenderTargetAttachment::Descriptor color;
        color.usage = framegraph::RenderTargetAttachment::Usage::COLOR;
        color.slot = 0xFF;
        color.writeMask = 0xFF;
        if (clearFlags & CLEAR_COLOR) {
            color.loadOp = gfx::LoadOp::CLEAR;
        } else if (clearFlags & skyboxFlag) {
            color.loadOp = gfx::LoadOp::DISCARD;
        } else {
            color.loadOp = gfx::LoadOp::LOAD;
        }
        color.clearColor = _clearColors[0];
        color.clearDepth = 1.0F;
        color.clearStencil = 0;
        color.beginAccesses = COLOR_ATTACHMENT_WRITE;
        color.endAccesses = COLOR_ATTACHMENT_WRITE;
        data.outputTex = builder.write(data.outputTex, color);
        builder.writeToBlackboard(RenderPipeline::fgStrHandleOutColorTexture, data.outputTex);

        framegraph::RenderTargetAttachment::Descriptor depth;
        depth.usage = framegraph::RenderTargetAttachment::Usage::DEPTH_STENCIL;
        depth.slot = 0xFF;
        depth.writeMask = 0xFF;
        // Depth is cleared only when the camera asks for both depth and stencil.
        constexpr uint32_t depthStencil = CLEAR_DEPTH | CLEAR_STENCIL;
        depth.loadOp = (clearFlags & depthStencil) == depthStencil ? gfx::LoadOp::CLEAR : gfx::LoadOp::LOAD;
        depth.clearColor = gfx::Color{};
        depth.clearDepth = camera->clearDepth;
        depth.clearStencil = static_cast<uint8_t>(camera->clearStencil);
        depth.beginAccesses = DEPTH_STENCIL_ATTACHMENT_WRITE;
        depth.endAccesses = DEPTH_STENCIL_ATTACHMENT_WRITE;
        data.depth = builder.write(data.depth, depth);
        builder.writeToBlackboard(RenderPipeline::fgStrHandleOutDepthTexture, data.depth);

        builder.setViewportAndScissor(pipeline->getViewport(camera), pipeline->getScissor(camera));
    };
    auto execute = [this, camera, cameraOffset](const RenderData & /*data*/,
                                                 const framegraph::DevicePassResourceTable &table) {
        recordPass(camera, cameraOffset, table.getRenderPass());
    };

    framegraph::FrameGraph &graph = pipeline->getFrameGraph();
    graph.addPass<RenderData>(FORWARD_INSERT_POINT, forwardPassHandle(), setup, execute);
    gfx::Framebuffer *framebuffer = camera->window->getFramebuffer();
    gfx::Texture *target = framebuffer && !framebuffer->getColorTextures().empty()
                               ? framebuffer->getColorTextures()[0]
                               : nullptr;
    graph.presentFromBlackboard(RenderPipeline::fgStrHandleOutColorTexture, target, true);
}

void ForwardStage::recordPass(scene::Camera *camera, uint32_t cameraOffset, gfx::RenderPass *renderPass) {
    RenderPipeline *pipeline = _pipeline;
    gfx::Device *device = pipeline->getDevice();
    gfx::CommandBuffer *cmdBuff = pipeline->getCommandBuffers()[0];
    gfx::DescriptorSet *globalDescriptors = pipeline->getDescriptorSet();
    cmdBuff->bindDescriptorSet(globalSet, globalDescriptors, 1, &cameraOffset);
    if (!pipeline->getPipelineSceneData()->getRenderObjects().empty()) {
        if (_renderQueues.size() > OPAQUE_QUEUE) {
            _renderQueues[OPAQUE_QUEUE]->recordCommandBuffer(device, camera, renderPass, cmdBuff, 0);
        }
        _instancedQueue->recordCommandBuffer(device, renderPass, cmdBuff);
        _additiveLightQueue->recordCommandBuffer(device, camera, renderPass, cmdBuff);
        // The additive passes bound each light's own global set.
        cmdBuff->bindDescriptorSet(globalSet, globalDescriptors, 1, &cameraOffset);
        _planarShadowQueue->recordCommandBuffer(device, renderPass, cmdBuff, 0);
        if (_renderQueues.size() > TRANSPARENT_QUEUE) {
            _renderQueues[TRANSPARENT_QUEUE]->recordCommandBuffer(device, camera, renderPass, cmdBuff, 0);
        }
    }
    _uiPhase->render(camera, renderPass);
    renderProfiler(renderPass, cmdBuff, pipeline->getProfiler(), camera);
}

} // namespace ox::pipeline
