#include "renderer/pipeline/deferred/GbufferStage.h"

#include "gfx/frame-graph/FrameGraph.h"
#include "gfx/base/GFXCommandBuffer.h"
#include "gfx/base/GFXDevice.h"
#include "shading/layouts/Define.h"
#include "renderer/pipeline/classic/InstancedBuffer.h"
#include "renderer/pipeline/classic/PassLookup.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/classic/PipelineUBO.h"
#include "renderer/pipeline/classic/RenderInstancedQueue.h"
#include "renderer/pipeline/classic/RenderPipeline.h"
#include "renderer/pipeline/classic/RenderQueue.h"
#include "renderer/pipeline/deferred/DeferredPipeline.h"
#include "renderer/pipeline/deferred/DeferredTargets.h"
#include "scene/Camera.h"
#include "scene/Model.h"
#include "scene/SubModel.h"

namespace ox::pipeline {

namespace {

constexpr framegraph::PassInsertPoint GBUFFER_INSERT_POINT = 100;
constexpr auto INPUT_ATTACHMENT_BENEFIT = static_cast<gfx::Feature>(5);

} // namespace

const RenderStageInfo &GbufferStage::getInitializeInfo() {
    static const RenderStageInfo info = opaqueThenTransparentStageInfo("GbufferStage", 10);
    return info;
}

GbufferStage::GbufferStage() : _instancedQueue(new RenderInstancedQueue()) {}

GbufferStage::~GbufferStage() = default;

bool GbufferStage::initialize(const RenderStageInfo &info) {
    RenderStage::initialize(info);
    _renderQueueDescriptors = info.renderQueues;
    _phaseID = getPhaseID("default");
    return true;
}

void GbufferStage::activate(RenderPipeline *pipeline, RenderFlow *flow) {
    RenderStage::activate(pipeline, flow);
    if (!canHost(pipeline)) return;
    if (!_instancedQueue) _instancedQueue = new RenderInstancedQueue();
    createRenderQueues(true);
}

void GbufferStage::destroy() {
    _instancedQueue = nullptr;
    RenderStage::destroy();
}

void GbufferStage::dispenseRenderObject2Queues() {
    if (queuesStillHold()) return;
    _instancedQueue->clear();
    for (auto *queue : _renderQueues) queue->clear();
    _blendedPasses.clear();
    const PipelineSceneData *sceneData = _pipeline->getPipelineSceneData();
    _walkedVersion = sceneData->getRenderObjectsVersion();
    // Every pass reaching the queues is of the stage's phase.
    findQueuesFor(_phaseID);

    // Locals: the queues' stores could alias members and lists read through pointers, which the
    // loop would otherwise read again for every pass.
    const uint32_t phase = _phaseID;
    const std::vector<RenderQueue *> *queuesFor = _queuesFor;
    for (const RenderObject &ro : sceneData->getRenderObjects()) {
        for (const IntrusivePtr<scene::SubModel> &held : ro.model->getSubModels()) {
            scene::SubModel *subModel = held.get();
            if (!subModel || !subModel->isDrawable()) continue;
            const auto &passes = *subModel->getPasses();
            const auto passCount = static_cast<uint32_t>(passes.size());
            for (uint32_t p = 0; p < passCount; ++p) {
                scene::Pass *pass = passes[p];
                if (pass->getPhase() != phase) continue;
                const bool blended = isBlended(*pass);
                if (blended) _blendedPasses.push_back({ro, subModel, pass, p});
                if (pass->getBatchingScheme() == BATCHING_INSTANCING) {
                    auto *buffer = static_cast<InstancedBuffer *>(pass->getInstancedBuffer());
                    if (!buffer) continue;
                    buffer->merge(subModel, p);
                    _instancedQueue->add(buffer);
                } else {
                    for (RenderQueue *queue : queuesFor[blended]) queue->add(ro, *subModel, p, *pass);
                }
            }
        }
    }
    for (auto *queue : _renderQueues) queue->sort();
    noteQueuesFilled();
}

void GbufferStage::render(scene::Camera *camera) {
    // Only a stage activated for a started pipeline (and not destroyed since) draws.
    if (!canRender(camera) || !_instancedQueue) return;
    RenderPipeline *pipeline = _pipeline;
    const float shadingScale = pipeline->getPipelineSceneData()->getShadingScale();
    _renderArea = RenderPipeline::getRenderArea(camera);
    dispenseRenderObject2Queues();
    gfx::CommandBuffer *cmdBuff = pipeline->getCommandBuffers()[0];
    _instancedQueue->uploadBuffers(cmdBuff);
    const bool opaqueEmpty = _renderQueues.empty() || _renderQueues[0]->empty();
    if (opaqueEmpty && _instancedQueue->empty()) return;

    struct GbufferData {
        framegraph::TextureHandle gbuffer[3];
        framegraph::TextureHandle depth;
    };
    const uint32_t cameraOffset = pipeline->getPipelineUBO()->getCurrentCameraUBOOffset();

    auto setup = [&](framegraph::PassNodeBuilder &builder, GbufferData &data) {
        builder.setSubpass(false, true);
        const uint32_t width = scaled(*pipeline, pipeline->getWidth(), shadingScale);
        const uint32_t height = scaled(*pipeline, pipeline->getHeight(), shadingScale);
        const gfx::Format emissive =
            pipeline->getDevice()->hasFeature(INPUT_ATTACHMENT_BENEFIT) ? gfx::Format::RGBA16F : gfx::Format::RGBA8;
        const gfx::Format formats[3] = {gfx::Format::RGBA8, gfx::Format::RGBA16F, emissive};
        const auto colorUsage = gfx::TextureUsageBit::COLOR_ATTACHMENT | gfx::TextureUsageBit::INPUT_ATTACHMENT;
        const auto color = colorAttachment(gfx::LoadOp::CLEAR, gfx::Color{0, 0, 0, 0}, access::FRAGMENT_COLOR_INPUT_READ,
                                           access::FRAGMENT_COLOR_INPUT_READ);
        for (uint32_t i = 0; i < 3; ++i) {
            const StringHandle &name = DeferredPipeline::fgStrHandleGbufferTexture[i];
            data.gbuffer[i] = builder.createResource<framegraph::Texture>(
                name, targetDescriptor(colorUsage, formats[i], width, height));
            data.gbuffer[i] = builder.write(data.gbuffer[i], color);
            builder.writeToBlackboard(name, data.gbuffer[i]);
        }
        const auto depthUsage = gfx::TextureUsageBit::DEPTH_STENCIL_ATTACHMENT |
                                gfx::TextureUsageBit::INPUT_ATTACHMENT | gfx::TextureUsageBit::SAMPLED;
        data.depth = builder.createResource<framegraph::Texture>(
            RenderPipeline::fgStrHandleOutDepthTexture,
            targetDescriptor(depthUsage, gfx::Format::DEPTH_STENCIL, width, height));
        data.depth = builder.write(data.depth, depthAttachment(gfx::LoadOp::CLEAR, camera->clearDepth,
                                                               static_cast<uint8_t>(camera->clearStencil),
                                                               access::NONE, access::DEPTH_STENCIL_WRITE));
        builder.writeToBlackboard(RenderPipeline::fgStrHandleOutDepthTexture, data.depth);
        builder.setViewportAndScissor(pipeline->getViewport(camera), pipeline->getScissor(camera));
    };
    auto execute = [this, camera, cameraOffset](const GbufferData & /*data*/,
                                                 const framegraph::DevicePassResourceTable &table) {
        gfx::CommandBuffer *cmd = _pipeline->getCommandBuffers()[0];
        cmd->bindDescriptorSet(globalSet, _pipeline->getDescriptorSet(), 1, &cameraOffset);
        if (!_renderQueues.empty()) {
            _renderQueues[0]->recordCommandBuffer(_pipeline->getDevice(), camera, table.getRenderPass(), cmd, 0);
        }
        _instancedQueue->recordCommandBuffer(_pipeline->getDevice(), table.getRenderPass(), cmd);
    };
    pipeline->getFrameGraph().addPass<GbufferData>(GBUFFER_INSERT_POINT, DeferredPipeline::fgStrHandleGbufferPass,
                                                   setup, execute);
}

} // namespace ox::pipeline
