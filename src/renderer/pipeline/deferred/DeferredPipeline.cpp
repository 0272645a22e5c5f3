#include "renderer/pipeline/deferred/DeferredPipeline.h"

#include "base/Log.h"
#include "gfx/frame-graph/FrameGraph.h"
#include "renderer/pipeline/classic/SceneCulling.h"
#include "renderer/pipeline/classic/ShadowFlow.h"
#include "renderer/pipeline/deferred/ClusterLightCulling.h"
#include "renderer/pipeline/deferred/DeferredPipelineSceneData.h"
#include "renderer/pipeline/deferred/MainFlow.h"
#include "renderer/pipeline/forward/ForwardPipeline.h"
#include "scene/Camera.h"

namespace ox::pipeline {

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
    OX_FAIL_IF(!RenderPipeline::activate(swapchain), false, "RenderPipeline active failed.");
    OX_FAIL_IF(!activeRenderer(swapchain), false, "DeferredPipeline startup failed!");
    return true;
}

bool DeferredPipeline::activeRenderer(gfx::Swapchain *swapchain) {
    if (!startRenderer(swapchain)) return false;
    if (_clusterEnabled) {
        _clusterComp = std::make_unique<ClusterLightCulling>(this);
        _clusterComp->initialize(_device);
    }
    return true;
}

void DeferredPipeline::render(const std::vector<scene::Camera *> &cameras) {
    renderFrame(cameras, decideProfilerCamera, [this](scene::Camera *camera) {
        sceneCulling(this, camera);
        if (_clusterEnabled && _clusterComp) _clusterComp->clusterLightCulling(camera);
    });
}

// A destroyed pipeline has no scene data left to refresh.
void DeferredPipeline::onGlobalPipelineStateChanged() {
    if (_pipelineSceneData) _pipelineSceneData->updatePipelineSceneData();
}

bool DeferredPipeline::destroy() {
    stopRenderer();
    _clusterComp.reset();
    return RenderPipeline::destroy();
}

} // namespace ox::pipeline
