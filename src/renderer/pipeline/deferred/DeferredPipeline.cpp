#include "renderer/pipeline/deferred/DeferredPipeline.h"

#include <array>

#include "base/Log.h"
#include "renderer/frame-graph/FrameGraph.h"
#include "renderer/gfx-base/GFXBuffer.h"
#include "renderer/gfx-base/GFXCommandBuffer.h"
#include "renderer/gfx-base/GFXDescriptorSet.h"
#include "renderer/gfx-base/GFXDevice.h"
#include "renderer/gfx-base/GFXQueue.h"
#include "renderer/gfx-base/GFXSwapchain.h"
#include "renderer/gfx-base/GFXTexture.h"
#include "renderer/pipeline/Define.h"
#include "renderer/pipeline/GlobalDSManager.h"
#include "renderer/pipeline/classic/PipelineUBO.h"
#include "renderer/pipeline/classic/RenderFlow.h"
#include "renderer/pipeline/classic/SceneCulling.h"
#include "renderer/pipeline/classic/ShadowFlow.h"
#include "renderer/pipeline/deferred/ClusterLightCulling.h"
#include "renderer/pipeline/deferred/DeferredPipelineSceneData.h"
#include "renderer/pipeline/deferred/MainFlow.h"
#include "renderer/pipeline/forward/ForwardPipeline.h"
#include "scene/Camera.h"

namespace ox::pipeline {

namespace {

constexpr std::array<uint32_t, 6> QUAD_INDICES{0, 1, 2, 1, 3, 2};

} // namespace

const StringHandle DeferredPipeline::fgStrHandleGbufferTexture[3] = {
    framegraph::FrameGraph::stringToHandle("gbufferAlbedoTexture"),
    framegraph::FrameGraph::stringToHandle("gbufferNormalTexture"),
    framegraph::FrameGraph::stringToHandle("gbufferEmissiveTexture")};
const StringHandle DeferredPipeline::fgStrHandleGbufferPass = framegraph::FrameGraph::stringToHandle("deferredGbufferPass");
const StringHandle DeferredPipeline::fgStrHandleLightingPass =
    framegraph::FrameGraph::stringToHandle("deferredLightingPass");
const StringHandle DeferredPipeline::fgStrHandleTransparentPass =
    framegraph::FrameGraph::stringToHandle("deferredTransparentPass");

DeferredPipeline::DeferredPipeline() { _pipelineSceneData = new DeferredPipelineSceneData(); }

DeferredPipeline::~DeferredPipeline() = default;

DeferredPipelineSceneData *DeferredPipeline::getDeferredSceneData() const {
    return static_cast<DeferredPipelineSceneData *>(_pipelineSceneData.get());
}

bool DeferredPipeline::initialize(const RenderPipelineInfo &info) {
    RenderPipeline::initialize(info);
    if (!_flows.empty()) return true;
    IntrusivePtr<ShadowFlow> shadow(new ShadowFlow());
    shadow->initialize(ShadowFlow::getInitializeInfo());
    _flows.emplace_back(shadow);
    IntrusivePtr<MainFlow> main(new MainFlow());
    main->initialize(MainFlow::getInitializeInfo());
    _flows.emplace_back(main);
    return true;
}

bool DeferredPipeline::activate(gfx::Swapchain *swapchain) {
    _macros["OX_PIPELINE_TYPE"] = int32_t{1};
    if (!RenderPipeline::activate(swapchain)) {
        OX_LOGE("RenderPipeline active failed.");
        return false;
    }
    if (!activeRenderer(swapchain)) {
        OX_LOGE("DeferredPipeline startup failed!");
        return false;
    }
    return true;
}

bool DeferredPipeline::activeRenderer(gfx::Swapchain *swapchain) {
    _commandBuffers.push_back(_device->getCommandBuffer());
    _queryPools.push_back(_device->getQueryPool());

    // Until a shadow map is made the shadow bindings hold the default texture, as in forward.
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

    if (_clusterEnabled) {
        _clusterComp = std::make_unique<ClusterLightCulling>(this);
        _clusterComp->initialize(_device);
    }
    return true;
}

void DeferredPipeline::render(const std::vector<scene::Camera *> &list) {
    // A camera that lost its window or scene (script destroyed it) is left out; a frame without
    // cameras records nothing.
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
        sceneCulling(this, camera);
        if (_clusterEnabled && _clusterComp) _clusterComp->clusterLightCulling(camera);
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

void DeferredPipeline::onGlobalPipelineStateChanged() { _pipelineSceneData->updatePipelineSceneData(); }

bool DeferredPipeline::destroy() {
    destroyQuadInputAssembler();
    for (auto &entry : _renderPasses) {
        if (entry.second) entry.second->destroy();
    }
    _renderPasses.clear();
    // The device owns these two; the base must not destroy them.
    _queryPools.clear();
    _commandBuffers.clear();
    _clusterComp.reset();
    return RenderPipeline::destroy();
}

} // namespace ox::pipeline
