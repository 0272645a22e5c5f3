#include "renderer/pipeline/deferred/PostProcessStage.h"

#include "gfx/frame-graph/FrameGraph.h"
#include "gfx/base/GFXCommandBuffer.h"
#include "gfx/base/GFXDescriptorSet.h"
#include "gfx/base/GFXFramebuffer.h"
#include "shading/layouts/Define.h"
#include "shading/layouts/GlobalDSManager.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/classic/PipelineStateManager.h"
#include "renderer/pipeline/classic/PipelineUBO.h"
#include "renderer/pipeline/classic/RenderPipeline.h"
#include "renderer/pipeline/classic/UIPhase.h"
#include "renderer/pipeline/deferred/DeferredPipelineSceneData.h"
#include "renderer/pipeline/deferred/DeferredTargets.h"
#include "renderer/pipeline/forward/ForwardPipeline.h"
#include "scene/Camera.h"
#include "scene/Pass.h"

namespace ox::pipeline {

namespace {

constexpr framegraph::PassInsertPoint POST_INSERT_POINT = 400;

const StringHandle &postOutputHandle() {
    static const StringHandle handle = framegraph::FrameGraph::stringToHandle("postProcessOutputTexture");
    return handle;
}

} // namespace

const RenderStageInfo &PostProcessStage::getInitializeInfo() {
    static const RenderStageInfo info = stageInfoWithTransparentQueue("PostProcessStage", 20);
    return info;
}

PostProcessStage::PostProcessStage() : _uiPhase(std::make_unique<UIPhase>()) {}

PostProcessStage::~PostProcessStage() = default;

bool PostProcessStage::initialize(const RenderStageInfo &info) {
    RenderStage::initialize(info);
    _renderQueueDescriptors = info.renderQueues;
    return true;
}

void PostProcessStage::activate(RenderPipeline *pipeline, RenderFlow *flow) {
    RenderStage::activate(pipeline, flow);
    if (!canHost(pipeline)) return;
    // A stage destroyed and activated again starts its UI phase anew.
    if (!_uiPhase) _uiPhase = std::make_unique<UIPhase>();
    _uiPhase->activate(pipeline);
    _phaseID = getPhaseID("default");
    createRenderQueues(false);
}

void PostProcessStage::destroy() {
    _uiPhase.reset();
    RenderStage::destroy();
}

void PostProcessStage::render(scene::Camera *camera) {
    // Only a stage activated for a started pipeline (and not destroyed since) draws.
    if (!canRender(camera) || !_uiPhase) return;
    RenderPipeline *pipeline = _pipeline;
    auto *sceneData = static_cast<DeferredPipelineSceneData *>(pipeline->getPipelineSceneData());
    const StringHandle &outputName = postOutputHandle();
    copyClearColor(*camera, _clearColors[0]);
    _renderArea = RenderPipeline::getRenderArea(camera);
    _inputAssembler = pipeline->getIAByRenderArea(_renderArea);
    const float s = sceneData->getShadingScale();
    const uint32_t cameraOffset = pipeline->getPipelineUBO()->getCurrentCameraUBOOffset();
    const uint32_t clearFlags = static_cast<uint32_t>(camera->clearFlag);

    struct PostData {
        framegraph::TextureHandle input;
        framegraph::TextureHandle output;
        framegraph::TextureHandle depth;
    };
    auto setup = [&](framegraph::PassNodeBuilder &builder, PostData &data) {
        const uint32_t width = scaled(*pipeline, pipeline->getWidth(), s);
        const uint32_t height = scaled(*pipeline, pipeline->getHeight(), s);
        const StringHandle &inputName = pipeline->getBloomEnabled() ? RenderPipeline::fgStrHandleBloomOutTexture
                                                                    : RenderPipeline::fgStrHandleOutColorTexture;
        data.input = framegraph::TextureHandle(builder.readFromBlackboard(inputName));
        if (!data.input.isValid()) {
            data.input = builder.createResource<framegraph::Texture>(
                RenderPipeline::fgStrHandleOutColorTexture,
                targetDescriptor(gfx::TextureUsageBit::COLOR_ATTACHMENT | gfx::TextureUsageBit::SAMPLED,
                                 gfx::Format::RGBA16F, width, height));
        }
        data.input = builder.read(data.input);
        builder.writeToBlackboard(RenderPipeline::fgStrHandleOutColorTexture, data.input);

        gfx::TextureUsageBit usage = gfx::TextureUsageBit::COLOR_ATTACHMENT;
        if (s != 1.0F) usage = usage | gfx::TextureUsageBit::TRANSFER_SRC;
        data.output = builder.createResource<framegraph::Texture>(
            outputName, targetDescriptor(usage, gfx::Format::RGBA8, scaled(*pipeline, camera->window->getWidth(), s),
                                         scaled(*pipeline, camera->window->getHeight(), s)));
        gfx::LoadOp load = gfx::LoadOp::LOAD;
        if (clearFlags & CLEAR_COLOR_BIT) {
            load = gfx::LoadOp::CLEAR;
        } else if (clearFlags & skyboxFlag) {
            load = gfx::LoadOp::DISCARD;
        }
        const gfx::AccessFlagBit outAccess =
            camera->window->getSwapchain() ? access::COLOR_WRITE : access::FRAGMENT_TEXTURE_READ;
        data.output = builder.write(data.output, colorAttachment(load, _clearColors[0], outAccess, outAccess));
        builder.writeToBlackboard(outputName, data.output);

        data.depth = framegraph::TextureHandle(builder.readFromBlackboard(RenderPipeline::fgStrHandleOutDepthTexture));
        if (!data.depth.isValid()) {
            data.depth = builder.createResource<framegraph::Texture>(
                RenderPipeline::fgStrHandleOutDepthTexture,
                targetDescriptor(gfx::TextureUsageBit::DEPTH_STENCIL_ATTACHMENT, gfx::Format::DEPTH_STENCIL, width,
                                 height));
        }
        data.depth = builder.write(data.depth, depthAttachment(gfx::LoadOp::CLEAR, 1.0F, 0, access::DEPTH_STENCIL_WRITE,
                                                               access::DEPTH_STENCIL_WRITE));
        builder.writeToBlackboard(RenderPipeline::fgStrHandleOutDepthTexture, data.depth);
        builder.setViewportAndScissor(pipeline->getViewport(camera), pipeline->getScissor(camera));
    };
    auto execute = [this, camera, cameraOffset, s, sceneData](const PostData &data,
                                                               const framegraph::DevicePassResourceTable &table) {
        RenderPipeline *pipe = _pipeline;
        gfx::CommandBuffer *cmd = pipe->getCommandBuffers()[0];
        gfx::RenderPass *renderPass = table.getRenderPass();
        cmd->bindDescriptorSet(globalSet, pipe->getDescriptorSet(), 1, &cameraOffset);
        scene::Pass *pass = sceneData->getPostProcessPass();
        gfx::Shader *shader = sceneData->getPostProcessShader();
        if (!sceneData->getRenderObjects().empty() && pass && shader && _inputAssembler) {
            gfx::PipelineState *pso =
                PipelineStateManager::getOrCreatePipelineState(pass, shader, _inputAssembler, renderPass, 0);
            GlobalDSManager *ds = pipe->getGlobalDSManager();
            gfx::Sampler *sampler = s < 1.0F ? ds->getPointSampler() : ds->getLinearSampler();
            gfx::DescriptorSet *set = pass->getDescriptorSet();
            set->bindTexture(0, table.getRead(data.input), 0);
            set->bindSampler(0, sampler, 0);
            set->update();
            if (pso) {
                cmd->bindPipelineState(pso);
                cmd->bindDescriptorSet(materialSet, set);
                cmd->bindInputAssembler(_inputAssembler);
                cmd->draw(_inputAssembler);
            }
        }
        _uiPhase->render(camera, renderPass);
        renderProfiler(renderPass, cmd, pipe->getProfiler(), camera);
    };
    pipeline->getFrameGraph().addPass<PostData>(POST_INSERT_POINT, RenderPipeline::fgStrHandlePostprocessPass, setup,
                                                execute);
    gfx::Framebuffer *framebuffer = camera->window->getFramebuffer();
    gfx::Texture *target = framebuffer && !framebuffer->getColorTextures().empty()
                               ? framebuffer->getColorTextures()[0]
                               : nullptr;
    pipeline->getFrameGraph().presentFromBlackboard(outputName, target, s == 1.0F);
}

} // namespace ox::pipeline
