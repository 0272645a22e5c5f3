#include "renderer/pipeline/classic/ShadowStage.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "gfx/base/GFXCommandBuffer.h"
#include "gfx/base/GFXDevice.h"
#include "gfx/base/GFXFramebuffer.h"
#include "shading/layouts/Define.h"
#include "renderer/pipeline/classic/CSMLayers.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/classic/PipelineUBO.h"
#include "renderer/pipeline/classic/RenderPipeline.h"
#include "renderer/pipeline/classic/ShadowMapBatchedQueue.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/PunctualLights.h"
#include "scene/Shadows.h"

namespace ox::pipeline {

namespace {

const gfx::Color SHADOW_CLEAR_COLOR{1.0F, 1.0F, 1.0F, 1.0F}; // farthest depth in every encoding

// Script sets viewports and map sizes: NaN and negatives become 0, the rest saturates.
uint32_t toPixels(float value) {
    if (!(value > 0.0F)) return 0;
    if (value >= static_cast<float>(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(value);
}

int32_t toOffset(float value) {
    return static_cast<int32_t>(std::min<uint32_t>(toPixels(value), std::numeric_limits<int32_t>::max()));
}

bool lightCastsShadow(const scene::Light &light) {
    switch (light.type) {
        case scene::LightType::SPOT:
            return static_cast<const scene::SpotLight &>(light).shadowEnabled;
        case scene::LightType::DIRECTIONAL:
            return static_cast<const scene::DirectionalLight &>(light).shadowEnabled;
        default:
            return true;
    }
}

} // namespace

const RenderStageInfo &ShadowStage::getInitializeInfo() {
    static const RenderStageInfo info{"ShadowStage", 10, 0, {}};
    return info;
}

ShadowStage::ShadowStage() = default;

ShadowStage::~ShadowStage() {
    if (_shadowQueue) _shadowQueue->destroy();
}

bool ShadowStage::initialize(const RenderStageInfo &info) {
    RenderStage::initialize(info);
    return true;
}

void ShadowStage::activate(RenderPipeline *pipeline, RenderFlow *flow) {
    RenderStage::activate(pipeline, flow);
    if (_shadowQueue) _shadowQueue->destroy();
    _shadowQueue = std::make_unique<ShadowMapBatchedQueue>(pipeline);
    _shadowMapCleared = false;
}

void ShadowStage::destroy() {
    _globalDescriptorSet = nullptr;
    _light = nullptr;
    _framebuffer = nullptr;
    if (_shadowQueue) _shadowQueue->destroy();
    _shadowQueue.reset();
    RenderStage::destroy();
}

void ShadowStage::setUsage(gfx::DescriptorSet *globalDS, const scene::Light *light, gfx::Framebuffer *framebuffer,
                           uint32_t level) {
    _globalDescriptorSet = globalDS;
    _light = light;
    _framebuffer = framebuffer;
    _level = level;
}

void ShadowStage::setFramebuffer(gfx::Framebuffer *framebuffer) { _framebuffer = framebuffer; }

void ShadowStage::beginPass(gfx::CommandBuffer *cmdBuff, const scene::Camera &camera) {
    _clearColors[0] = SHADOW_CLEAR_COLOR;
    cmdBuff->beginRenderPass(_framebuffer->getRenderPass(), _framebuffer, _renderArea, _clearColors, camera.clearDepth,
                             camera.clearStencil);
}

void ShadowStage::render(scene::Camera *camera) {
    if (!_light || !_framebuffer || !camera || !_pipeline || !_shadowQueue) return;
    if (!lightCastsShadow(*_light)) return;
    if (_pipeline->getCommandBuffers().empty()) return;
    gfx::CommandBuffer *cmdBuff = _pipeline->getCommandBuffers()[0];
    PipelineSceneData *sceneData = _pipeline->getPipelineSceneData();
    const scene::Shadows *shadows = sceneData->getShadows();
    if (!shadows) return;

    _pipeline->getPipelineUBO()->updateShadowUBOLight(_globalDescriptorSet, _light, _level);
    _shadowQueue->gatherLightPasses(camera, _light, cmdBuff, _level);

    const uint32_t width = toPixels(shadows->size.x);
    const uint32_t height = toPixels(shadows->size.y);
    if (_light->type == scene::LightType::SPOT) {
        _renderArea = {0, 0, width, height};
    } else if (_light->type == scene::LightType::DIRECTIONAL) {
        const auto &light = static_cast<const scene::DirectionalLight &>(*_light);
        const bool cascaded =
            !light.shadowFixedArea && CSMLayers::levelCount(light, sceneData->isCsmSupported()) != 1;
        if (cascaded) {
            // Levels 0 and 1 share a row, 2 and 3 the other; even levels take the left column.
            const float row = std::floor(static_cast<float>(_level) / 2.0F);
            const float signY = _device ? _device->getCapabilities().screenSpaceSignY : 1.0F;
            const float f = signY > 0.0F ? 1.0F - row : row;
            _renderArea = {toOffset(static_cast<float>(_level & 1U) * 0.5F * shadows->size.x),
                           toOffset(f * 0.5F * shadows->size.y), toPixels(shadows->size.x * 0.5F),
                           toPixels(shadows->size.y * 0.5F)};
        } else {
            _renderArea = {0, 0, width, height};
        }
    }

    beginPass(cmdBuff, *camera);
    const uint32_t cameraOffset = _pipeline->getPipelineUBO()->getCurrentCameraUBOOffset();
    cmdBuff->bindDescriptorSet(globalSet, _globalDescriptorSet, 1, &cameraOffset);
    _shadowQueue->recordCommandBuffer(_device, _framebuffer->getRenderPass(), cmdBuff);
    cmdBuff->endRenderPass();
    _shadowMapCleared = false;
}

void ShadowStage::clearFramebuffer(const scene::Camera *camera) {
    if (!_light || !_framebuffer || _shadowMapCleared || !camera || !_pipeline) return;
    if (_pipeline->getCommandBuffers().empty()) return;
    const PipelineSceneData *sceneData = _pipeline->getPipelineSceneData();
    const scene::Shadows *shadows = sceneData->getShadows();
    if (!shadows) return;
    const Vec2 &size = shadows->size;
    const float scale = sceneData->getShadingScale();
    const auto &viewport = camera->viewport;
    _renderArea = {toOffset(viewport.x * size.x), toOffset(viewport.y * size.y),
                   toPixels(viewport.width * size.x * scale), toPixels(viewport.height * size.y * scale)};
    gfx::CommandBuffer *cmdBuff = _pipeline->getCommandBuffers()[0];
    beginPass(cmdBuff, *camera);
    cmdBuff->endRenderPass();
    _shadowMapCleared = true;
}

} // namespace ox::pipeline
