#include "renderer/pipeline/classic/PipelineUBO.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/Log.h"
#include "core/Root.h"
#include "math/Mat4.h"
#include "platform/BaseEngine.h"
#include "gfx/base/GFXBuffer.h"
#include "gfx/base/GFXCommandBuffer.h"
#include "gfx/base/GFXDescriptorSet.h"
#include "gfx/base/GFXDevice.h"
#include "gfx/base/GFXFramebuffer.h"
#include "shading/layouts/DebugView.h"
#include "shading/layouts/Define.h"
#include "shading/layouts/GlobalDSManager.h"
#include "renderer/pipeline/classic/CSMLayers.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/classic/RenderPipeline.h"
#include "scene/Ambient.h"
#include "scene/Camera.h"
#include "scene/Fog.h"
#include "scene/Light.h"
#include "scene/Material.h"
#include "scene/PunctualLights.h"
#include "scene/ReflectionProbe.h"
#include "scene/RenderScene.h"
#include "scene/Shadows.h"
#include "scene/Skybox.h"

namespace ox::pipeline {

namespace {

// Member offsets of the blocks, in floats.
namespace global {
constexpr uint32_t TIME = 0, SCREEN_SIZE = 4, NATIVE_SIZE = 8, PROBE_INFO = 12, DEBUG_VIEW = 16;
}
namespace camera {
constexpr uint32_t MAT_VIEW = 0, MAT_VIEW_INV = 16, MAT_PROJ = 32, MAT_PROJ_INV = 48, MAT_VIEW_PROJ = 64,
                   MAT_VIEW_PROJ_INV = 80, CAMERA_POS = 96, SURFACE_TRANSFORM = 100, SCREEN_SCALE = 104,
                   EXPOSURE = 108, MAIN_LIT_DIR = 112, MAIN_LIT_COLOR = 116, AMBIENT_SKY = 120,
                   AMBIENT_GROUND = 124, FOG_COLOR = 128, FOG_BASE = 132, FOG_ADD = 136, NEAR_FAR = 140,
                   VIEW_PORT = 144;
}
namespace shadow {
constexpr uint32_t MAT_LIGHT_VIEW = 0, MAT_LIGHT_VIEW_PROJ = 16, PROJ_DEPTH_INFO = 36, PROJ_INFO = 40,
                   NFLS_INFO = 44, WHPB_INFO = 48, LPNN_INFO = 52, SHADOW_COLOR = 56, PLANAR_ND_INFO = 60;
}
namespace csm {
constexpr uint32_t VIEW_DIR0 = 0, VIEW_DIR1 = 16, VIEW_DIR2 = 32, ATLAS = 48, MAT_VIEW_PROJ = 64,
                   PROJ_DEPTH_INFO = 128, PROJ_INFO = 144, SPLITS_INFO = 160;
}

constexpr uint32_t CAMERA_BLOCK_BYTES = PipelineUBO::CAMERA_FLOATS * 4;
constexpr uint32_t SHADOW_BLOCK_BYTES = PipelineUBO::SHADOW_FLOATS * 4;
constexpr uint32_t CSM_BLOCK_BYTES = PipelineUBO::CSM_FLOATS * 4;
constexpr uint32_t GLOBAL_BLOCK_BYTES = PipelineUBO::GLOBAL_FLOATS * 4;
constexpr uint32_t MAT4_FLOATS = 16;
constexpr float DEGREES_TO_RADIANS = 0.017453292519943295F;

uint8_t combineSignY = 0;
Mat4 matShadowViewProj;

void put4(float *out, uint32_t at, float x, float y, float z, float w) {
    out[at] = x;
    out[at + 1] = y;
    out[at + 2] = z;
    out[at + 3] = w;
}

void putMat4(float *out, uint32_t at, const Mat4 &m) { std::memcpy(out + at, m.m, sizeof(m.m)); }

// Depth and scale terms of a projection: "ox_*ProjDepthInfo" and "ox_*ProjInfo".
void putProjection(float *out, uint32_t depthAt, uint32_t infoAt, const Mat4 &p) {
    put4(out, depthAt, p.m[10], p.m[14], p.m[11], p.m[15]);
    put4(out, infoAt, p.m[0], p.m[5], 1.0F / p.m[0], 1.0F / p.m[5]);
}

// 10^k for each set composite flag k of the eight from `first`.
float compositeDigits(const DebugView &view, uint32_t first) {
    float sum = 0.0F;
    float digit = 1.0F;
    for (uint32_t k = first; k < first + 8; ++k, digit *= 10.0F) {
        if (view.isCompositeModeEnabled(k)) sum += digit;
    }
    return sum;
}

PipelineSceneData &sceneDataOf(const RenderPipeline *pipeline) { return *pipeline->getPipelineSceneData(); }

const scene::RenderScene *sceneOf(const scene::Camera *camera) {
    return static_cast<const scene::RenderScene *>(camera->scene);
}

float windowWidth(const scene::Camera *camera) {
    return camera->window ? static_cast<float>(camera->window->getWidth()) : 0.0F;
}

float windowHeight(const scene::Camera *camera) {
    return camera->window ? static_cast<float>(camera->window->getHeight()) : 0.0F;
}

float packingOf(const RenderPipeline *pipeline) {
    return supportsR32FloatTexture(pipeline->getDevice()) ? 0.0F : 1.0F;
}

// The layer a single-layer directional shadow draws with, its near and far, and the shadow
// kind the shaders read (0 fixed area, 1 one layer).
struct SingleLayer {
    const ShadowTransformInfo *layer;
    float nearZ;
    float farZ;
    float kind;
};

SingleLayer singleLayerOf(const PipelineSceneData &data, const scene::DirectionalLight &light) {
    const ShadowTransformInfo *special = data.getCSMLayers()->getSpecialLayer();
    if (light.shadowFixedArea) return {special, light.shadowNear, light.shadowFar, 0.0F};
    return {special, 0.1F, special->getShadowCameraFar(), 1.0F};
}

bool usesCascades(const PipelineSceneData &data, const scene::DirectionalLight &light) {
    return !light.shadowFixedArea && light.csmLevel > 1 && data.isCsmSupported();
}

// Light view, projection terms and light view-projection of one layer.
void putLayer(float *out, const ShadowTransformInfo &layer) {
    putMat4(out, shadow::MAT_LIGHT_VIEW, layer.getMatShadowView());
    putMat4(out, shadow::MAT_LIGHT_VIEW_PROJ, layer.getMatShadowViewProj());
    putProjection(out, shadow::PROJ_DEPTH_INFO, shadow::PROJ_INFO, layer.getMatShadowProj());
}

void putShadowMapSettings(float *out, const scene::Shadows &shadows, const scene::DirectionalLight &light,
                          float packing, float kind) {
    put4(out, shadow::LPNN_INFO, 0.0F, packing, light.shadowNormalBias, kind);
    put4(out, shadow::WHPB_INFO, shadows.size.x, shadows.size.y, static_cast<float>(light.shadowPcf),
         light.shadowBias);
}

void putShadowColor(float *out, const scene::Shadows &shadows) {
    const Vec4 &c = shadows.getShadowColor4f();
    put4(out, shadow::SHADOW_COLOR, c.x, c.y, c.z, c.w);
}

gfx::Buffer *newBlockBuffer(gfx::Device *device, gfx::MemoryUsageBit memory, uint32_t size) {
    gfx::BufferInfo info;
    info.usage = gfx::BufferUsageBit::UNIFORM | gfx::BufferUsageBit::TRANSFER_DST;
    info.memUsage = memory;
    info.size = info.stride = size;
    return device->createBuffer(info);
}

} // namespace

uint8_t PipelineUBO::getCombineSignY() { return combineSignY; }

void PipelineUBO::initCombineSignY() const {
    const gfx::DeviceCaps &caps = _device->getCapabilities();
    const auto screen = static_cast<uint8_t>(caps.screenSpaceSignY * 0.5F + 0.5F);
    const auto clip = static_cast<uint8_t>(caps.clipSpaceSignY * 0.5F + 0.5F);
    combineSignY = static_cast<uint8_t>(screen << 1U | clip);
}

void PipelineUBO::updateGlobalUBOView(const scene::Camera *camera, GlobalFloats &out) {
    float *f = out.data();
    if (const Root *root = Root::getInstance()) {
        const float frameTime = root->getFrameTime();
        const auto engine = BaseEngine::getCurrent();
        const float frames = engine ? static_cast<float>(engine->getTotalFrames()) : 0.0F;
        put4(f, global::TIME, root->getCumulativeTime(), frameTime, frames,
             root->getCumulativeTime() - std::floor(frameTime));
        if (const auto *view = dynamic_cast<const DebugView *>(root->getDebugView())) {
            f[global::DEBUG_VIEW] = static_cast<float>(view->getSingleMode());
            f[global::DEBUG_VIEW + 1] = compositeDigits(*view, 0);
            f[global::DEBUG_VIEW + 2] = compositeDigits(*view, 8);
            f[global::DEBUG_VIEW + 3] = (view->isLightingWithAlbedo() ? 1000000.0F : 0.0F) +
                                        (view->isCsmLayerColoration() ? 10000000.0F : 0.0F);
        }
    }
    const float w = windowWidth(camera);
    const float h = windowHeight(camera);
    put4(f, global::SCREEN_SIZE, w, h, 1.0F / w, 1.0F / h);
    put4(f, global::NATIVE_SIZE, w, h, 1.0F / w, 1.0F / h);
    f[global::PROBE_INFO] = 1.0F + static_cast<float>(scene::ReflectionProbeManager::getInstance()->getMaxProbeId());
}

void PipelineUBO::updateCameraUBOView(const RenderPipeline *pipeline, float *out, const scene::Camera *camera) {
    updateCameraUBOView(pipeline, out, camera, sceneOf(camera));
}

void PipelineUBO::updateCameraUBOView(const RenderPipeline *pipeline, float *out, const scene::Camera *camera,
                                      const scene::RenderScene *renderScene) {
    PipelineSceneData &data = sceneDataOf(pipeline);
    const float scale = data.getShadingScale();
    const bool hdr = data.isHDR();
    const float exposure = camera->exposure;
    const scene::DirectionalLight *light = renderScene ? renderScene->getMainLight() : nullptr;

    putMat4(out, camera::MAT_VIEW, camera->getMatView());
    if (camera->node) putMat4(out, camera::MAT_VIEW_INV, camera->node->getWorldMatrix());
    putMat4(out, camera::MAT_PROJ, camera->getMatProj());
    putMat4(out, camera::MAT_PROJ_INV, camera->getMatProjInv());
    putMat4(out, camera::MAT_VIEW_PROJ, camera->getMatViewProj());
    putMat4(out, camera::MAT_VIEW_PROJ_INV, camera->getMatViewProjInv());
    put4(out, camera::CAMERA_POS, camera->position.x, camera->position.y, camera->position.z,
         static_cast<float>(getCombineSignY()));
    const float angle = data.getSkybox()->getRotationAngle() * DEGREES_TO_RADIANS;
    put4(out, camera::SURFACE_TRANSFORM, static_cast<float>(camera->surfaceTransform),
         static_cast<float>(camera->cameraUsage), std::cos(angle), std::sin(angle));
    put4(out, camera::SCREEN_SCALE, scale, scale, 1.0F / scale, 1.0F / scale);
    put4(out, camera::EXPOSURE, exposure, 1.0F / exposure, hdr ? 1.0F : 0.0F, 38400.0F);

    if (light) {
        const scene::Shadows *shadows = data.getShadows();
        const bool shadowMap = light->shadowEnabled && shadows->type == scene::ShadowType::SHADOW_MAP;
        put4(out, camera::MAIN_LIT_DIR, light->direction.x, light->direction.y, light->direction.z,
             shadowMap ? 1.0F : 0.0F);
        Vec3 color = light->color;
        if (light->useColorTemperature) {
            color.x *= light->colorTemperatureRGB.x;
            color.y *= light->colorTemperatureRGB.y;
            color.z *= light->colorTemperatureRGB.z;
        }
        put4(out, camera::MAIN_LIT_COLOR, color.x, color.y, color.z,
             hdr ? light->illuminanceHDR * exposure : light->illuminanceLDR);
    } else {
        put4(out, camera::MAIN_LIT_DIR, 0.0F, 0.0F, 1.0F, 0.0F);
        put4(out, camera::MAIN_LIT_COLOR, 0.0F, 0.0F, 0.0F, 0.0F);
    }

    if (scene::Ambient *ambient = data.getAmbient()) {
        Vec4 &sky = hdr ? ambient->skyColorHDR : ambient->skyColorLDR;
        const float illum = hdr ? ambient->skyIllumHDR : ambient->skyIllumLDR;
        sky.w = hdr ? illum * exposure : illum;
        put4(out, camera::AMBIENT_SKY, sky.x, sky.y, sky.z, sky.w);
        const Vec4 &ground = hdr ? ambient->groundAlbedoHDR : ambient->groundAlbedoLDR;
        put4(out, camera::AMBIENT_GROUND, ground.x, ground.y, ground.z, static_cast<float>(ambient->mipmapCount));
    }

    if (const scene::Fog *fog = data.getFog()) {
        const Vec4 &c = fog->colorArray;
        // The fourth float repeats blue: shaders read only the first three.
        put4(out, camera::FOG_COLOR, c.x, c.y, c.z, c.z);
        out[camera::FOG_BASE] = fog->fogStart;
        out[camera::FOG_BASE + 1] = fog->fogEnd;
        out[camera::FOG_BASE + 2] = fog->fogDensity;
        out[camera::FOG_ADD] = fog->fogTop;
        out[camera::FOG_ADD + 1] = fog->fogRange;
        out[camera::FOG_ADD + 2] = fog->fogAtten;
    }

    out[camera::NEAR_FAR] = camera->nearClip;
    out[camera::NEAR_FAR + 1] = camera->farClip;
    out[camera::NEAR_FAR + 2] = pipeline->getDevice()->getCapabilities().clipSpaceMinZ;

    const float w = windowWidth(camera) * scale;
    const float h = windowHeight(camera) * scale;
    const Rect &v = camera->viewport;
    put4(out, camera::VIEW_PORT, w * v.x, h * v.y, w * v.width, h * v.height);
}

void PipelineUBO::updatePlanarNormalAndDistance(const scene::Shadows *shadows, ShadowFloats &shadow) {
    Vec3 normal = shadows->normal;
    normal.normalize();
    put4(shadow.data(), shadow::PLANAR_ND_INFO, normal.x, normal.y, normal.z, -shadows->distance);
}

float PipelineUBO::getPCFRadius(const scene::Shadows *shadows, const scene::DirectionalLight *light) {
    const float halfWidth = 0.5F * shadows->size.x;
    switch (light->shadowPcf) {
        case 1: return 1.0F / halfWidth;
        case 2: return 2.0F / halfWidth;
        case 3: return 3.0F / halfWidth;
        default: return 0.0F;
    }
}

void PipelineUBO::updateShadowUBOView(const RenderPipeline *pipeline, ShadowFloats &shadowFloats, CSMFloats &csmFloats,
                                      const scene::Camera *camera) {
    const PipelineSceneData &data = sceneDataOf(pipeline);
    const scene::Shadows &shadows = *data.getShadows();
    const scene::RenderScene *renderScene = sceneOf(camera);
    const scene::DirectionalLight *light = renderScene ? renderScene->getMainLight() : nullptr;
    if (!light || !shadows.enabled) return;
    float *out = shadowFloats.data();

    if (shadows.type == scene::ShadowType::PLANAR) {
        updatePlanarNormalAndDistance(&shadows, shadowFloats);
        put4(out, shadow::WHPB_INFO, 0.0F, 0.0F, 0.0F, shadows.planeBias);
    } else if (shadows.type == scene::ShadowType::SHADOW_MAP && light->shadowEnabled) {
        const float packing = packingOf(pipeline);
        float kind = 0.0F;
        if (usesCascades(data, *light)) {
            float *c = csmFloats.data();
            const float radius = getPCFRadius(&shadows, light);
            const uint32_t levels = std::min(light->csmLevel, CSMLayers::LEVEL_COUNT);
            for (uint32_t i = 0; i < levels; ++i) {
                const CSMLayerInfo &layer = *data.getCSMLayers()->getLayer(i);
                const Mat4 &v = layer.getMatShadowView();
                put4(c, csm::VIEW_DIR0 + 4 * i, v.m[0], v.m[4], v.m[8], radius);
                put4(c, csm::VIEW_DIR1 + 4 * i, v.m[1], v.m[5], v.m[9], layer.getSplitCameraNear());
                put4(c, csm::VIEW_DIR2 + 4 * i, v.m[2], v.m[6], v.m[10], layer.getSplitCameraFar());
                const Vec4 &atlas = layer.getCSMAtlas();
                put4(c, csm::ATLAS + 4 * i, atlas.x, atlas.y, atlas.z, atlas.w);
                putMat4(c, csm::MAT_VIEW_PROJ + MAT4_FLOATS * i, layer.getMatShadowViewProj());
                putProjection(c, csm::PROJ_DEPTH_INFO + 4 * i, csm::PROJ_INFO + 4 * i, layer.getMatShadowProj());
            }
            put4(c, csm::SPLITS_INFO, light->csmTransitionRange, 0.0F, 0.0F, 0.0F);
            put4(out, shadow::NFLS_INFO, 0.1F, light->shadowDistance, 0.0F, 1.0F - light->shadowSaturation);
            kind = static_cast<float>(light->csmLevel);
        } else {
            const SingleLayer single = singleLayerOf(data, *light);
            putLayer(out, *single.layer);
            put4(out, shadow::NFLS_INFO, single.nearZ, single.farZ, 0.0F, 1.0F - light->shadowSaturation);
            kind = single.kind;
        }
        putShadowMapSettings(out, shadows, *light, packing, kind);
    }
    putShadowColor(out, shadows);
}

bool PipelineUBO::updateShadowUBOLightView(const RenderPipeline *pipeline, ShadowFloats &shadowFloats,
                                           const scene::Light *light, uint32_t level) {
    const PipelineSceneData &data = sceneDataOf(pipeline);
    const scene::Shadows &shadows = *data.getShadows();
    float *out = shadowFloats.data();
    const float packing = packingOf(pipeline);

    if (light->type == scene::LightType::SPOT) {
        const auto &spot = static_cast<const scene::SpotLight &>(*light);
        if (shadows.enabled && spot.shadowEnabled && spot.node) {
            const Mat4 view = spot.node->getWorldMatrix().getInversed();
            putMat4(out, shadow::MAT_LIGHT_VIEW, view);
            const gfx::DeviceCaps &caps = pipeline->getDevice()->getCapabilities();
            Mat4 projection;
            Mat4::createPerspective(spot.angle, 1.0F, 0.001F, spot.range, true, caps.clipSpaceMinZ,
                                    caps.clipSpaceSignY, 0, &projection);
            Mat4::multiply(projection, view, &matShadowViewProj);
            putMat4(out, shadow::MAT_LIGHT_VIEW_PROJ, matShadowViewProj);
            put4(out, shadow::NFLS_INFO, 0.01F, spot.range, 0.0F, 0.0F);
            put4(out, shadow::LPNN_INFO, 2.0F, packing, spot.shadowNormalBias, 0.0F);
            put4(out, shadow::WHPB_INFO, shadows.size.x, shadows.size.y, spot.shadowPcf, spot.shadowBias);
        }
    } else if (light->type == scene::LightType::DIRECTIONAL) {
        const auto &directional = static_cast<const scene::DirectionalLight &>(*light);
        if (shadows.enabled && directional.shadowEnabled && shadows.type == scene::ShadowType::SHADOW_MAP) {
            SingleLayer chosen = singleLayerOf(data, directional);
            if (usesCascades(data, directional)) {
                const CSMLayerInfo *layer = data.getCSMLayers()->getLayer(level);
                OX_FAIL_IF(!layer, false, "PipelineUBO: no cascade %u", level);
                chosen = {layer, layer->getSplitCameraNear(), layer->getSplitCameraFar(),
                          static_cast<float>(directional.csmLevel)};
            }
            putLayer(out, *chosen.layer);
            put4(out, shadow::NFLS_INFO, chosen.nearZ, chosen.farZ, 0.0F, 1.0F - directional.shadowSaturation);
            putShadowMapSettings(out, shadows, directional, packing, chosen.kind);
        }
    }
    putShadowColor(out, shadows);
    return true;
}

PipelineUBO::~PipelineUBO() { destroy(); }

void PipelineUBO::activate(gfx::Device *device, RenderPipeline *pipeline) {
    _device = device;
    _pipeline = pipeline;
    gfx::DescriptorSet *globalSet = pipeline->getDescriptorSet();
    initCombineSignY();

    const auto hostAndDevice = gfx::MemoryUsageBit::HOST | gfx::MemoryUsageBit::DEVICE;
    gfx::Buffer *globalBuffer = newBlockBuffer(device, hostAndDevice, GLOBAL_BLOCK_BYTES);
    globalSet->bindBuffer(UBOGlobal::DESCRIPTOR.binding, globalBuffer, 0);
    _ubos.push_back(globalBuffer);

    const uint32_t alignment = std::max(1U, device->getCapabilities().uboOffsetAlignment);
    _alignedCameraUBOSize = ((CAMERA_BLOCK_BYTES - 1) / alignment + 1) * alignment;
    _cameraBuffer = newBlockBuffer(device, hostAndDevice, _alignedCameraUBOSize);
    _ubos.push_back(_cameraBuffer);
    _cameraUBOs.assign(_alignedCameraUBOSize / 4, 0.0F);
    _cameraBufferView = device->createBuffer(gfx::BufferViewInfo{_cameraBuffer, 0, CAMERA_BLOCK_BYTES});
    globalSet->bindBuffer(UBOCamera::DESCRIPTOR.binding, _cameraBufferView, 0);
    _ubos.push_back(_cameraBufferView);

    gfx::Buffer *shadowBuffer = newBlockBuffer(device, gfx::MemoryUsageBit::DEVICE, SHADOW_BLOCK_BYTES);
    globalSet->bindBuffer(UBOShadow::DESCRIPTOR.binding, shadowBuffer, 0);
    _ubos.push_back(shadowBuffer);

    gfx::Buffer *csmBuffer = newBlockBuffer(device, gfx::MemoryUsageBit::DEVICE, CSM_BLOCK_BYTES);
    globalSet->bindBuffer(UBOCSM::DESCRIPTOR.binding, csmBuffer, 0);
    _ubos.push_back(csmBuffer);
    _shadowUBOUpdated = false;
}

void PipelineUBO::destroy() {
    for (const auto &buffer : _ubos) buffer->destroy();
    _ubos.clear();
    _cameraBuffer = nullptr;
    _cameraBufferView = nullptr;
}

void PipelineUBO::updateGlobalUBO(const scene::Camera *camera) {
    gfx::DescriptorSet *globalSet = _pipeline->getDescriptorSet();
    globalSet->update();
    updateGlobalUBOView(camera, _globalUBO);
    gfx::Buffer *buffer = globalSet->getBuffer(UBOGlobal::DESCRIPTOR.binding);
    buffer->update(_globalUBO.data(), GLOBAL_BLOCK_BYTES);
    GlobalDSManager *manager = _pipeline->getGlobalDSManager();
    manager->bindBuffer(UBOGlobal::DESCRIPTOR.binding, buffer);
    manager->update();
}

void PipelineUBO::updateMultiCameraUBO(GlobalDSManager *globalDSManager, const std::vector<scene::Camera *> &cameras) {
    const auto count = static_cast<uint32_t>(cameras.size());
    const uint64_t needed = uint64_t{_alignedCameraUBOSize} * count;
    OX_FAIL_IF(needed > UINT32_MAX, , "PipelineUBO: %u cameras do not fit one camera buffer", count);
    if (_cameraBuffer->getSize() < needed) {
        _cameraBuffer->resize(static_cast<uint32_t>(needed));
        _cameraUBOs.resize(needed / 4);
        const IntrusivePtr<gfx::Buffer> oldView = _cameraBufferView; // the set names it until rebound
        std::erase_if(_ubos, [view = oldView.get()](const IntrusivePtr<gfx::Buffer> &ubo) { return ubo.get() == view; });
        oldView->destroy();
        _cameraBufferView = _device->createBuffer(gfx::BufferViewInfo{_cameraBuffer, 0, CAMERA_BLOCK_BYTES});
        globalDSManager->bindBuffer(UBOCamera::DESCRIPTOR.binding, _cameraBufferView);
        _ubos.push_back(_cameraBufferView);
    }
    for (uint32_t i = 0; i < count; ++i) {
        updateCameraUBOView(_pipeline, _cameraUBOs.data() + size_t{_alignedCameraUBOSize} * i / 4, cameras[i]);
    }
    _cameraBuffer->update(_cameraUBOs.data(), _cameraBuffer->getSize());
    _currentCameraUBOOffset = 0;
}

void PipelineUBO::updateCameraUBO(const scene::Camera *camera) { updateCameraUBO(camera, sceneOf(camera)); }

// Into the slice of the camera being drawn: that is the one its stages bind.
void PipelineUBO::updateCameraUBO(const scene::Camera *camera, const scene::RenderScene *renderScene) {
    if (!camera || size_t{_currentCameraUBOOffset} / 4 + CAMERA_FLOATS > _cameraUBOs.size()) return;
    updateCameraUBOView(_pipeline, _cameraUBOs.data() + _currentCameraUBOOffset / 4, camera, renderScene);
    _pipeline->getCommandBuffers()[0]->updateBuffer(_cameraBuffer, _cameraUBOs.data(), _cameraBuffer->getSize());
}

void PipelineUBO::updateShadowUBO(const scene::Camera *camera) {
    PipelineSceneData &data = sceneDataOf(_pipeline);
    const scene::Shadows *shadows = data.getShadows();
    if ((!shadows || !shadows->enabled) && _shadowUBOUpdated) return;
    _shadowUBOUpdated = true;
    gfx::DescriptorSet *globalSet = _pipeline->getDescriptorSet();
    const scene::RenderScene *renderScene = sceneOf(camera);
    const scene::DirectionalLight *light = renderScene ? renderScene->getMainLight() : nullptr;
    if (light && shadows->type == scene::ShadowType::SHADOW_MAP) {
        const auto &framebuffers = data.getShadowFramebufferMap();
        auto found = framebuffers.find(light);
        if (found != framebuffers.end() && found->second && !found->second->getColorTextures().empty()) {
            if (gfx::Texture *map = found->second->getColorTextures()[0]) {
                globalSet->bindTexture(SHADOWMAP::DESCRIPTOR.binding, map, 0);
            }
        }
    }
    updateShadowUBOView(_pipeline, _shadowUBO, _csmUBO, camera);
    globalSet->update();
    gfx::CommandBuffer *cmdBuffer = _pipeline->getCommandBuffers()[0];
    cmdBuffer->updateBuffer(globalSet->getBuffer(UBOShadow::DESCRIPTOR.binding), _shadowUBO.data(), SHADOW_BLOCK_BYTES);
    cmdBuffer->updateBuffer(globalSet->getBuffer(UBOCSM::DESCRIPTOR.binding), _csmUBO.data(), CSM_BLOCK_BYTES);
}

void PipelineUBO::updateShadowUBOLight(gfx::DescriptorSet *globalDS, const scene::Light *light, uint32_t level) {
    if (!updateShadowUBOLightView(_pipeline, _shadowUBO, light, level)) return;
    globalDS->update();
    _pipeline->getCommandBuffers()[0]->updateBuffer(globalDS->getBuffer(UBOShadow::DESCRIPTOR.binding),
                                                    _shadowUBO.data(), SHADOW_BLOCK_BYTES);
}

bool PipelineUBO::updateShadowUBORange(uint32_t offset, const Mat4 *data) {
    OX_FAIL_IF(offset > SHADOW_FLOATS - MAT4_FLOATS, false,
               "PipelineUBO: a matrix at float %u leaves the shadow block", offset);
    std::memcpy(_shadowUBO.data() + offset, data->m, sizeof(data->m));
    return true;
}

} // namespace ox::pipeline
