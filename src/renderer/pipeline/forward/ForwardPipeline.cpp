#include "renderer/pipeline/forward/ForwardPipeline.h"

#include <array>

#include "base/Log.h"
#include "renderer/frame-graph/FrameGraph.h"
#include "renderer/gfx-base/GFXCommandBuffer.h"
#include "renderer/gfx-base/GFXDevice.h"
#include "renderer/gfx-base/GFXQueue.h"
#include "renderer/gfx-base/GFXSwapchain.h"
#include "renderer/gfx-base/GFXTexture.h"
#include "renderer/pipeline/Define.h"
#include "renderer/pipeline/GlobalDSManager.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/classic/RenderQueue.h"
#include "renderer/pipeline/classic/PipelineUBO.h"
#include "renderer/pipeline/classic/SceneCulling.h"
#include "renderer/pipeline/forward/ForwardFlow.h"
#include "scene/Camera.h"
#include "scene/Model.h"
#include "scene/SubModel.h"

namespace ox::pipeline {

namespace {

const scene::Camera *profilerCamera = nullptr;

constexpr std::array<uint32_t, 6> QUAD_INDICES{0, 1, 2, 1, 3, 2};

} // namespace

ForwardPipeline::ForwardPipeline() { _pipelineSceneData = new PipelineSceneData(); }

bool ForwardPipeline::initialize(const RenderPipelineInfo &info) {
    RenderPipeline::initialize(info);
    if (!_flows.empty()) return true;
    // The shadow and reflection-probe flows join this list once they exist; until then a
    // pipeline without a description of its own draws the forward flow alone.
    IntrusivePtr<ForwardFlow> forward(new ForwardFlow());
    forward->initialize(ForwardFlow::getInitializeInfo());
    _flows.emplace_back(forward);
    return true;
}

bool ForwardPipeline::activate(gfx::Swapchain *swapchain) {
    _macros["OX_PIPELINE_TYPE"] = int32_t{0};
    if (!RenderPipeline::activate(swapchain)) {
        OX_LOGE("RenderPipeline active failed.");
        return false;
    }
    if (!activeRenderer(swapchain)) {
        OX_LOGE("ForwardPipeline startup failed!");
        return false;
    }
    return true;
}

bool ForwardPipeline::activeRenderer(gfx::Swapchain *swapchain) {
    _commandBuffers.push_back(_device->getCommandBuffer());
    _queryPools.push_back(_device->getQueryPool());

    gfx::Sampler *pointSampler = _globalDSManager->getPointSampler();
    _descriptorSet->bindSampler(SHADOWMAP::DESCRIPTOR.binding, pointSampler, 0);
    _descriptorSet->bindSampler(SPOTSHADOWMAP::DESCRIPTOR.binding, pointSampler, 0);
    _descriptorSet->update();

    const auto floatFeatures = static_cast<uint32_t>(_device->getFormatFeatures(gfx::Format::RGBA32F));
    constexpr uint32_t renderOrSample = 0x1U | 0x2U; // render target, sampled texture
    _macros["OX_USE_HDR"] = _pipelineSceneData->isHDR();
    _macros["OX_SUPPORT_FLOAT_TEXTURE"] = (floatFeatures & renderOrSample) != 0;
    _macros["OX_USE_DEBUG_VIEW"] = int32_t{0};

    if (!_quadIB) {
        _quadIB = _device->createBuffer({gfx::BufferUsageBit::INDEX | gfx::BufferUsageBit::TRANSFER_DST,
                                         gfx::MemoryUsageBit::DEVICE, sizeof(QUAD_INDICES), sizeof(uint32_t)});
        if (!_quadIB) return false;
        _quadIB->update(QUAD_INDICES.data(), sizeof(QUAD_INDICES));
    }

    gfx::Texture *color = swapchain ? swapchain->getColorTexture() : nullptr;
    if (color) {
        _width = color->getWidth();
        _height = color->getHeight();
    }
    return true;
}

void ForwardPipeline::render(const std::vector<scene::Camera *> &list) {
    // Every step below reads each camera's window and scene; a camera that lost either (script
    // destroyed it) is left out, and a frame without cameras records nothing.
    _cameras.clear();
    for (scene::Camera *camera : list) {
        if (camera && camera->window && camera->scene) _cameras.push_back(camera);
    }
    const std::vector<scene::Camera *> &cameras = _cameras;
    if (cameras.empty() || _commandBuffers.empty()) return;
    gfx::CommandBuffer *cmdBuff = _commandBuffers[0];
    cmdBuff->begin();
    _pipelineUBO->updateMultiCameraUBO(_globalDSManager, cameras);
    _pipelineUBO->updateGlobalUBO(cameras[0]);
    ensureEnoughSize(cameras);
    decideProfilerCamera(cameras);

    for (scene::Camera *camera : cameras) {
        if (camera->cullingEnabled) {
            validPunctualLightsCulling(this, camera);
            sceneCulling(this, camera);
        }
        for (const auto &flow : _flows) flow->render(camera);
        _fg->compile();
        _fg->execute();
        _fg->reset();
        _pipelineUBO->incCameraUBOOffset();
    }

    cmdBuff->end();
    _device->flushCommands(_commandBuffers.data(), static_cast<uint32_t>(_commandBuffers.size()));
    _device->getQueue()->submit(_commandBuffers);
    framegraphGC();
}

bool ForwardPipeline::destroy() {
    destroyQuadInputAssembler();
    for (auto &entry : _renderPasses) {
        if (entry.second) entry.second->destroy();
    }
    _renderPasses.clear();
    // The device owns these two; the base must not destroy them.
    _queryPools.clear();
    _commandBuffers.clear();
    return RenderPipeline::destroy();
}

void decideProfilerCamera(const std::vector<scene::Camera *> &cameras) {
    profilerCamera = nullptr;
    for (auto it = cameras.rbegin(); it != cameras.rend(); ++it) {
        const scene::Camera *camera = *it;
        if (camera->window && camera->window->getSwapchain()) {
            profilerCamera = camera;
            return;
        }
    }
}

const scene::Camera *getProfilerCamera() { return profilerCamera; }

void renderProfiler(gfx::RenderPass *renderPass, gfx::CommandBuffer *cmdBuff, scene::Model *profiler,
                    const scene::Camera *camera) {
    if (!profiler || !profiler->enabled || camera != profilerCamera) return;
    const auto &subModels = profiler->getSubModels();
    if (subModels.empty() || !subModels[0]) return;
    scene::SubModel *subModel = subModels[0];
    const uint32_t width = camera->window->getWidth();
    const uint32_t height = camera->window->getHeight();
    cmdBuff->setViewport(gfx::Viewport{0, 0, width, height, 0.0F, 1.0F});
    cmdBuff->setScissor(gfx::Rect{0, 0, width, height});
    recordSubModelDraw(cmdBuff, renderPass, 0, subModel->getPass(0), subModel->getShader(0), subModel);
}

} // namespace ox::pipeline
