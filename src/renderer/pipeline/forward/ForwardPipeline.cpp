#include "renderer/pipeline/forward/ForwardPipeline.h"

#include <array>

#include "base/Log.h"
#include "gfx/frame-graph/FrameGraph.h"
#include "gfx/base/GFXCommandBuffer.h"
#include "gfx/base/GFXDevice.h"
#include "gfx/base/GFXQueue.h"
#include "gfx/base/GFXSwapchain.h"
#include "gfx/base/GFXTexture.h"
#include "shading/layouts/Define.h"
#include "shading/layouts/GlobalDSManager.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/classic/RenderQueue.h"
#include "renderer/pipeline/classic/PipelineUBO.h"
#include "renderer/pipeline/classic/ReflectionProbeFlow.h"
#include "renderer/pipeline/classic/SceneCulling.h"
#include "renderer/pipeline/classic/ShadowFlow.h"
#include "renderer/pipeline/forward/ForwardFlow.h"
#include "scene/Camera.h"
#include "scene/Model.h"
#include "scene/SubModel.h"

namespace ox::pipeline {

namespace {

const scene::Camera *profilerCamera = nullptr;

} // namespace

ForwardPipeline::ForwardPipeline() { _pipelineSceneData = new PipelineSceneData(); }

bool ForwardPipeline::initialize(const RenderPipelineInfo &info) {
    RenderPipeline::initialize(info);
    if (!_flows.empty()) return true;
    // Shadow maps and probe textures are drawn before the forward pass samples them.
    IntrusivePtr<ShadowFlow> shadow(new ShadowFlow());
    shadow->initialize(ShadowFlow::getInitializeInfo());
    _flows.emplace_back(shadow);
    IntrusivePtr<ReflectionProbeFlow> probes(new ReflectionProbeFlow());
    probes->initialize(ReflectionProbeFlow::getInitializeInfo());
    _flows.emplace_back(probes);
    IntrusivePtr<ForwardFlow> forward(new ForwardFlow());
    forward->initialize(ForwardFlow::getInitializeInfo());
    _flows.emplace_back(forward);
    return true;
}

bool ForwardPipeline::activate(gfx::Swapchain *swapchain) {
    _macros["OX_PIPELINE_TYPE"] = int32_t{0};
    OX_FAIL_IF(!RenderPipeline::activate(swapchain), false, "RenderPipeline active failed.");
    OX_FAIL_IF(!activeRenderer(swapchain), false, "ForwardPipeline startup failed!");
    return true;
}

bool ForwardPipeline::activeRenderer(gfx::Swapchain *swapchain) {
    if (!startRenderer(swapchain)) return false;
    _macros["OX_USE_DEBUG_VIEW"] = int32_t{0};
    return true;
}

void ForwardPipeline::render(const std::vector<scene::Camera *> &cameras) {
    renderFrame(cameras, decideProfilerCamera, [this](scene::Camera *camera) {
        if (!camera->cullingEnabled) return;
        validPunctualLightsCulling(this, camera);
        sceneCulling(this, camera);
    });
}

bool ForwardPipeline::destroy() {
    stopRenderer();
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
    if (subModels.empty() || !subModels[0] || !subModels[0]->isDrawable()) return;
    scene::SubModel *subModel = subModels[0];
    const uint32_t width = camera->window->getWidth();
    const uint32_t height = camera->window->getHeight();
    cmdBuff->setViewport(gfx::Viewport{0, 0, width, height, 0.0F, 1.0F});
    cmdBuff->setScissor(gfx::Rect{0, 0, width, height});
    recordSubModelDraw(cmdBuff, renderPass, 0, subModel->getPass(0), subModel->getShader(0), subModel);
}

} // namespace ox::pipeline
