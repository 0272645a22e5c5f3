#include <array>

#include "base/Log.h"
#include "gfx/frame-graph/FrameGraph.h"
#include "gfx/base/GFXBuffer.h"
#include "gfx/base/GFXCommandBuffer.h"
#include "gfx/base/GFXDescriptorSet.h"
#include "gfx/base/GFXDevice.h"
#include "gfx/base/GFXQueue.h"
#include "gfx/base/GFXRenderPass.h"
#include "gfx/base/GFXSwapchain.h"
#include "gfx/base/GFXTexture.h"
#include "shading/layouts/Define.h"
#include "shading/layouts/GlobalDSManager.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/classic/PipelineUBO.h"
#include "renderer/pipeline/classic/RenderFlow.h"
#include "renderer/pipeline/classic/RenderPipeline.h"
#include "scene/Camera.h"

namespace ox::pipeline {

namespace {

constexpr std::array<uint32_t, 6> QUAD_INDICES{0, 1, 2, 1, 3, 2};

} // namespace

bool RenderPipeline::startRenderer(gfx::Swapchain *swapchain) {
    // destroy() ended the scene data the pipeline was made with; nothing brings it back.
    OX_FAIL_IF(!_pipelineSceneData, false, "RenderPipeline: a destroyed pipeline cannot start again");
    _commandBuffers.push_back(_device->getCommandBuffer());
    _queryPools.push_back(_device->getQueryPool());

    // Until a shadow map is made the shadow bindings sample the default texture.
    gfx::Sampler *pointSampler = _globalDSManager->getPointSampler();
    gfx::Texture *defaultTexture = _globalDSManager->getDefaultTexture();
    for (uint32_t binding : {SHADOWMAP::DESCRIPTOR.binding, SPOTSHADOWMAP::DESCRIPTOR.binding}) {
        if (!_descriptorSet->getTexture(binding)) _descriptorSet->bindTexture(binding, defaultTexture, 0);
        _descriptorSet->bindSampler(binding, pointSampler, 0);
    }
    _descriptorSet->update();

    const auto floatFeatures = static_cast<uint32_t>(_device->getFormatFeatures(gfx::Format::RGBA32F));
    constexpr uint32_t renderOrSample = 0x1U | 0x2U; // render target, sampled texture
    _macros["OX_USE_HDR"] = _pipelineSceneData->isHDR();
    _macros["OX_SUPPORT_FLOAT_TEXTURE"] = (floatFeatures & renderOrSample) != 0;

    if (!_quadIB) {
        _quadIB = _device->createBuffer({gfx::BufferUsageBit::INDEX | gfx::BufferUsageBit::TRANSFER_DST,
                                         gfx::MemoryUsageBit::DEVICE, sizeof(QUAD_INDICES), sizeof(uint32_t)});
        if (!_quadIB) return false;
    }
    _quadIB->update(QUAD_INDICES.data(), sizeof(QUAD_INDICES));

    gfx::Texture *color = swapchain ? swapchain->getColorTexture() : nullptr;
    if (color) {
        _width = color->getWidth();
        _height = color->getHeight();
    }
    return true;
}

void RenderPipeline::renderFrame(const std::vector<scene::Camera *> &list,
                                 const std::function<void(const std::vector<scene::Camera *> &)> &beforeCameras,
                                 const std::function<void(scene::Camera *)> &cull) {
    // Every step below reads each camera's window and scene; a camera that lost either (script
    // destroyed it) is left out, and a frame without cameras records nothing.
    _drawableCameras.clear();
    for (scene::Camera *camera : list) {
        if (camera && camera->window && camera->scene) _drawableCameras.push_back(camera);
    }
    const std::vector<scene::Camera *> &cameras = _drawableCameras;
    if (cameras.empty() || _commandBuffers.empty()) return;
    gfx::CommandBuffer *cmdBuff = _commandBuffers[0];
    cmdBuff->begin();
    _pipelineUBO->updateMultiCameraUBO(_globalDSManager, cameras);
    _pipelineUBO->updateGlobalUBO(cameras[0]);
    ensureEnoughSize(cameras);
    if (beforeCameras) beforeCameras(cameras);

    for (scene::Camera *camera : cameras) {
        if (cull) cull(camera);
        for (const auto &flow : _flows) {
            if (flow) flow->render(camera);
        }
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

void RenderPipeline::stopRenderer() {
    destroyQuadInputAssembler();
    for (auto &entry : _renderPasses) {
        if (entry.second) entry.second->destroy();
    }
    _renderPasses.clear();
    // The device owns these two; the base must not destroy them.
    _queryPools.clear();
    _commandBuffers.clear();
}

} // namespace ox::pipeline
