#include "renderer/pipeline/classic/ShadowFlow.h"

#include <algorithm>
#include <unordered_map>

#include "base/Log.h"
#include "base/ProcessLifetime.h"
#include "gfx/base/GFXDescriptorSet.h"
#include "gfx/base/GFXDevice.h"
#include "gfx/base/GFXFramebuffer.h"
#include "gfx/base/GFXRenderPass.h"
#include "gfx/base/GFXTexture.h"
#include "shading/layouts/Define.h"
#include "shading/layouts/GlobalDSManager.h"
#include "renderer/pipeline/classic/CSMLayers.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/classic/RenderPipeline.h"
#include "renderer/pipeline/classic/SceneCulling.h"
#include "renderer/pipeline/classic/ShadowStage.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/PunctualLights.h"
#include "scene/RenderScene.h"
#include "scene/Shadows.h"

namespace ox::pipeline {

namespace {

// Every shadow framebuffer of the same formats draws with one render pass.
std::unordered_map<uint32_t, IntrusivePtr<gfx::RenderPass>> &shadowRenderPassCache() {
    static ProcessLifetime<std::unordered_map<uint32_t, IntrusivePtr<gfx::RenderPass>>> cache;
    return *cache;
}

constexpr uint32_t MIN_FRAGMENT_VECTORS_FOR_CSM = 99; // the cascade block fits from here
constexpr gfx::AccessFlagBit COLOR_WRITE{0x80};
constexpr gfx::AccessFlagBit DEPTH_STENCIL_WRITE{0x400000};

// Truncated; NaN and negatives make no texture at all.
uint32_t mapSide(float value) { return value > 0.0F && value < 2147483648.0F ? static_cast<uint32_t>(value) : 0; }

} // namespace

const RenderFlowInfo &ShadowFlow::getInitializeInfo() {
    static const RenderFlowInfo info{"ShadowFlow", 0, 0, {}};
    return info;
}

size_t ShadowFlow::getRenderPassCacheSize() { return shadowRenderPassCache().size(); }

ShadowFlow::ShadowFlow() = default;

// The pipeline may be half torn down by now (it owns this flow): only this flow's own state goes.
ShadowFlow::~ShadowFlow() {
    namePipeline(nullptr);
    destroy();
}

bool ShadowFlow::initialize(const RenderFlowInfo &info) {
    RenderFlow::initialize(info);
    if (_stages.empty()) {
        IntrusivePtr<ShadowStage> stage(new ShadowStage());
        stage->initialize(ShadowStage::getInitializeInfo());
        _stages.emplace_back(stage);
    }
    return true;
}

void ShadowFlow::activate(RenderPipeline *pipeline) {
    RenderFlow::activate(pipeline);
    if (!RenderStage::canHost(pipeline)) return;
    const gfx::Device *device = pipeline->getDevice();
    const bool csmSupported = device->getCapabilities().maxFragmentUniformVectors >= MIN_FRAGMENT_VECTORS_FOR_CSM;
    pipeline->getPipelineSceneData()->setCSMSupported(csmSupported);

    pipeline->setValue("OX_SHADOWMAP_FORMAT", int32_t{supportsR32FloatTexture(device) ? 0 : 1});
    pipeline->setValue("OX_SHADOWMAP_USE_LINEAR_DEPTH", int32_t{0});
    pipeline->setValue("OX_SUPPORT_CASCADED_SHADOW_MAP", csmSupported);
    pipeline->setValue("OX_SHADOW_TYPE", int32_t{0});
    pipeline->setValue("OX_DIR_SHADOW_PCF_TYPE", int32_t{0});
    pipeline->setValue("OX_DIR_LIGHT_SHADOW_TYPE", int32_t{0});
    pipeline->setValue("OX_CASCADED_LAYERS_TRANSITION", int32_t{0});
    pipeline->onGlobalPipelineStateChanged();
}

void ShadowFlow::render(scene::Camera *camera) {
    if (!camera || !RenderStage::canHost(_pipeline)) return;
    PipelineSceneData *sceneData = _pipeline->getPipelineSceneData();
    scene::Shadows *shadows = sceneData->getShadows();
    if (!shadows || !shadows->enabled || shadows->type != scene::ShadowType::SHADOW_MAP) return;

    lightCollecting();
    const CSMLayers *layers = sceneData->getCSMLayers();
    if ((!layers || layers->getCastShadowObjects().empty()) && sceneData->getRenderObjects().empty()) {
        clearShadowMap(camera);
        return;
    }

    const bool dirty = shadows->shadowMapDirty;
    GlobalDSManager *dsManager = _pipeline->getGlobalDSManager();
    if (dirty && dsManager) {
        dsManager->bindTexture(SHADOWMAP::DESCRIPTOR.binding, nullptr);
        dsManager->bindTexture(SPOTSHADOWMAP::DESCRIPTOR.binding, nullptr);
    }

    if (const scene::DirectionalLight *mainLight = mainLightOf(camera)) {
        gfx::DescriptorSet *ds = _pipeline->getDescriptorSet();
        if (gfx::Framebuffer *fb = framebufferOf(mainLight, ds, dirty)) {
            const uint32_t levels =
                mainLight->shadowFixedArea ? 1 : CSMLayers::levelCount(*mainLight, sceneData->isCsmSupported());
            for (uint32_t level = 0; level < levels; ++level) renderStage(ds, camera, mainLight, fb, level);
        }
    }

    for (const scene::Light *light : _shadowedSpotLights) {
        gfx::DescriptorSet *ds = dsManager ? dsManager->getOrCreateDescriptorSet(light) : nullptr;
        if (gfx::Framebuffer *fb = framebufferOf(light, ds, dirty)) renderStage(ds, camera, light, fb, 0);
    }
    shadows->shadowMapDirty = false;
}

void ShadowFlow::destroy() {
    if (_pipeline && _pipeline->getGlobalDSManager()) {
        _pipeline->getGlobalDSManager()->bindTexture(SHADOWMAP::DESCRIPTOR.binding, nullptr);
        _pipeline->getGlobalDSManager()->bindTexture(SPOTSHADOWMAP::DESCRIPTOR.binding, nullptr);
    }
    _shadowRenderPass = nullptr;
    shadowRenderPassCache().clear();
    _shadowTextures.clear();
    _shadowedSpotLights.clear();
    RenderFlow::destroy();
}

void ShadowFlow::lightCollecting() {
    _shadowedSpotLights.clear();
    if (!_pipeline) return;
    for (const scene::Light *light : _pipeline->getPipelineSceneData()->getValidPunctualLights()) {
        if (light && light->type == scene::LightType::SPOT &&
            static_cast<const scene::SpotLight *>(light)->shadowEnabled) {
            _shadowedSpotLights.push_back(light);
        }
    }
}

void ShadowFlow::clearShadowMap(scene::Camera *camera) {
    if (!_pipeline) return;
    if (const scene::DirectionalLight *mainLight = mainLightOf(camera)) {
        if (gfx::Framebuffer *fb = framebufferOf(mainLight, nullptr, false)) {
            renderStage(_pipeline->getDescriptorSet(), camera, mainLight, fb, 0);
        }
    }
    GlobalDSManager *dsManager = _pipeline->getGlobalDSManager();
    for (const scene::Light *light : _shadowedSpotLights) {
        gfx::DescriptorSet *ds = dsManager ? dsManager->getOrCreateDescriptorSet(light) : nullptr;
        gfx::Framebuffer *fb = framebufferOf(light, nullptr, false);
        if (!fb) continue;
        for (const auto &stage : _stages) {
            if (auto *shadowStage = dynamic_cast<ShadowStage *>(stage.get())) {
                shadowStage->setUsage(ds, light, fb, 0);
                shadowStage->clearFramebuffer(camera);
            }
        }
    }
}

void ShadowFlow::renderStage(gfx::DescriptorSet *globalDS, scene::Camera *camera, const scene::Light *light,
                             gfx::Framebuffer *framebuffer, uint32_t level) {
    for (const auto &stage : _stages) {
        if (auto *shadowStage = dynamic_cast<ShadowStage *>(stage.get())) {
            shadowStage->setUsage(globalDS, light, framebuffer, level);
            shadowStage->render(camera);
        }
    }
}

gfx::Framebuffer *ShadowFlow::framebufferOf(const scene::Light *light, gfx::DescriptorSet *ds, bool resize) {
    const auto &map = _pipeline->getPipelineSceneData()->getShadowFramebufferMap();
    auto found = map.find(light);
    if (found == map.end() || !found->second) {
        if (!initShadowFrameBuffer(_pipeline, light)) return nullptr;
        found = map.find(light);
    } else if (resize) {
        resizeShadowMap(light, ds);
    }
    return found == map.end() ? nullptr : found->second.get();
}

gfx::Format ShadowFlow::colorFormat() const {
    return supportsR32FloatTexture(_pipeline->getDevice()) ? gfx::Format::R32F : gfx::Format::RGBA8;
}

gfx::RenderPass *ShadowFlow::sharedRenderPass(gfx::Format format) {
    gfx::Device *device = _pipeline->getDevice();
    gfx::ColorAttachment color;
    color.format = format;
    color.loadOp = gfx::LoadOp::CLEAR;
    color.storeOp = gfx::StoreOp::STORE;
    color.barrier = device->getGeneralBarrier({COLOR_WRITE, COLOR_WRITE, {}});
    gfx::RenderPassInfo info;
    info.colorAttachments.push_back(color);
    gfx::DepthStencilAttachment &depth = info.depthStencilAttachment;
    depth.format = gfx::Format::DEPTH;
    depth.depthLoadOp = gfx::LoadOp::CLEAR;
    depth.depthStoreOp = gfx::StoreOp::DISCARD;
    depth.stencilLoadOp = gfx::LoadOp::CLEAR;
    depth.stencilStoreOp = gfx::StoreOp::DISCARD;
    depth.barrier = device->getGeneralBarrier({DEPTH_STENCIL_WRITE, DEPTH_STENCIL_WRITE, {}});

    const uint32_t hash = gfx::RenderPass::computeHash(info);
    auto &cache = shadowRenderPassCache();
    auto found = cache.find(hash);
    if (found == cache.end()) {
        IntrusivePtr<gfx::RenderPass> pass(device->createRenderPass(info));
        if (!pass) return nullptr;
        found = cache.emplace(hash, pass).first;
    }
    _shadowRenderPass = found->second.get();
    return _shadowRenderPass;
}

gfx::Texture *ShadowFlow::newTexture(gfx::Format format, gfx::TextureUsageBit usage) {
    const scene::Shadows *shadows = _pipeline->getPipelineSceneData()->getShadows();
    gfx::TextureInfo info;
    info.type = gfx::TextureType::TEX2D;
    info.usage = usage;
    info.format = format;
    info.width = mapSide(shadows->size.x);
    info.height = mapSide(shadows->size.y);
    IntrusivePtr<gfx::Texture> texture(_pipeline->getDevice()->createTexture(info));
    if (texture) _shadowTextures.push_back(texture);
    return texture.get();
}

void ShadowFlow::forgetTexture(const gfx::Texture *texture) {
    std::erase_if(_shadowTextures, [texture](const IntrusivePtr<gfx::Texture> &held) { return held.get() == texture; });
}

bool ShadowFlow::initShadowFrameBuffer(const RenderPipeline *pipeline, const scene::Light *light) {
    if (!pipeline || pipeline != _pipeline || !light || !pipeline->getPipelineSceneData()->getShadows()) return false;
    const gfx::Format format = colorFormat();
    gfx::RenderPass *renderPass = sharedRenderPass(format);
    gfx::Texture *color = newTexture(format, gfx::TextureUsageBit::SAMPLED | gfx::TextureUsageBit::COLOR_ATTACHMENT);
    gfx::Texture *depth =
        newTexture(gfx::Format::DEPTH, gfx::TextureUsageBit::SAMPLED | gfx::TextureUsageBit::DEPTH_STENCIL_ATTACHMENT);
    IntrusivePtr<gfx::Framebuffer> framebuffer;
    if (renderPass && color && depth) {
        framebuffer = _pipeline->getDevice()->createFramebuffer(gfx::FramebufferInfo{renderPass, {color}, depth});
    }
    if (!framebuffer) {
        OX_LOGE("ShadowFlow: the device made no shadow map for a light");
        forgetTexture(color);
        forgetTexture(depth);
        return false;
    }
    _pipeline->getPipelineSceneData()->setShadowFramebuffer(light, framebuffer);
    return true;
}

void ShadowFlow::resizeShadowMap(const scene::Light *light, gfx::DescriptorSet *ds) {
    if (!_pipeline || !light) return;
    const auto &map = _pipeline->getPipelineSceneData()->getShadowFramebufferMap();
    const auto found = map.find(light);
    if (found == map.end() || !found->second) return;
    gfx::Framebuffer *fb = found->second;
    const gfx::Format format = colorFormat();
    gfx::RenderPass *renderPass = _shadowRenderPass ? _shadowRenderPass : sharedRenderPass(format);

    gfx::Texture *color = newTexture(format, gfx::TextureUsageBit::SAMPLED | gfx::TextureUsageBit::COLOR_ATTACHMENT);
    gfx::Texture *depth = newTexture(gfx::Format::DEPTH, gfx::TextureUsageBit::DEPTH_STENCIL_ATTACHMENT);
    if (!renderPass || !color || !depth) {
        // The old map stays whole rather than half replaced.
        OX_LOGE("ShadowFlow: the device made no resized shadow map for a light");
        forgetTexture(color);
        forgetTexture(depth);
        return;
    }
    for (const gfx::Texture *old : fb->getColorTextures()) forgetTexture(old);
    forgetTexture(fb->getDepthStencilTexture());

    if (ds) {
        if (light->type == scene::LightType::DIRECTIONAL) ds->bindTexture(SHADOWMAP::DESCRIPTOR.binding, color, 0);
        if (light->type == scene::LightType::SPOT) ds->bindTexture(SPOTSHADOWMAP::DESCRIPTOR.binding, color, 0);
        ds->update();
    }
    // The framebuffer holds its old textures until it lets go of them here.
    fb->destroy();
    fb->initialize(gfx::FramebufferInfo{renderPass, {color}, depth});
}

} // namespace ox::pipeline
