#include "renderer/pipeline/classic/ReflectionProbeStage.h"

#include "gfx/base/GFXCommandBuffer.h"
#include "gfx/base/GFXFramebuffer.h"
#include "shading/layouts/Define.h"
#include "renderer/pipeline/classic/PipelineUBO.h"
#include "renderer/pipeline/classic/ReflectionProbeBatchedQueue.h"
#include "renderer/pipeline/classic/RenderPipeline.h"
#include "scene/Camera.h"
#include "scene/ReflectionProbe.h"
#include "scene/RenderScene.h"

namespace ox::pipeline {

namespace {
constexpr uint32_t CLEAR_COLOR_BIT = 1;

// The probe's texture size; NaN and negatives draw nothing.
uint32_t truncated(float value) { return value > 0.0F && value < 2147483648.0F ? static_cast<uint32_t>(value) : 0; }
} // namespace

const RenderStageInfo &ReflectionProbeStage::getInitializeInfo() {
    static const RenderStageInfo info{"ReflectionStage", 10, 0, {}};
    return info;
}

ReflectionProbeStage::ReflectionProbeStage() = default;
ReflectionProbeStage::~ReflectionProbeStage() = default;

bool ReflectionProbeStage::initialize(const RenderStageInfo &info) {
    RenderStage::initialize(info);
    return true;
}

void ReflectionProbeStage::activate(RenderPipeline *pipeline, RenderFlow *flow) {
    RenderStage::activate(pipeline, flow);
    _queue = std::make_unique<ReflectionProbeBatchedQueue>(pipeline);
}

void ReflectionProbeStage::destroy() {
    _framebuffer = nullptr;
    _probe = nullptr;
    _queue.reset();
    RenderStage::destroy();
}

void ReflectionProbeStage::setFramebuffer(gfx::Framebuffer *framebuffer) { _framebuffer = framebuffer; }

void ReflectionProbeStage::setUsage(gfx::Framebuffer *framebuffer, scene::ReflectionProbe *probe) {
    _framebuffer = framebuffer;
    _probe = probe;
}

void ReflectionProbeStage::render(scene::Camera *camera) {
    if (!camera || !_probe || !_framebuffer || !_queue || !_pipeline || _pipeline->getCommandBuffers().empty()) return;
    const scene::Camera *probeCamera = _probe->getCamera();
    if (!probeCamera) return;
    gfx::CommandBuffer *cmdBuff = _pipeline->getCommandBuffers()[0];
    PipelineUBO *ubo = _pipeline->getPipelineUBO();

    _queue->gatherRenderObjects(camera, cmdBuff, _probe);
    // The probe camera borrows the drawn camera's slice, which is the one bound below.
    ubo->updateCameraUBO(probeCamera, dynamic_cast<const scene::RenderScene *>(camera->scene));

    const Vec2 area = _probe->renderArea();
    _renderArea = {0, 0, truncated(area.x), truncated(area.y)};
    if ((static_cast<uint32_t>(probeCamera->clearFlag) & CLEAR_COLOR_BIT) != 0) {
        _clearColors[0] = probeCamera->clearColor;
    }
    cmdBuff->beginRenderPass(_framebuffer->getRenderPass(), _framebuffer, _renderArea, _clearColors,
                             probeCamera->clearDepth, probeCamera->clearStencil);
    const uint32_t cameraOffset = ubo->getCurrentCameraUBOOffset();
    cmdBuff->bindDescriptorSet(globalSet, _pipeline->getDescriptorSet(), 1, &cameraOffset);
    _queue->recordCommandBuffer(_device, _framebuffer->getRenderPass(), cmdBuff);
    cmdBuff->endRenderPass();

    ubo->updateCameraUBO(camera);
}

} // namespace ox::pipeline
