// The pipeline's resource declarations, and the built-in reflection-probe pass that declares
// its own.

#include <algorithm>
#include <memory>
#include <string>

#include "core/assets/RenderTexture.h"
#include "renderer/pipeline/render-graph/NativePipeline.h"
#include "scene/Camera.h"
#include "scene/ReflectionProbe.h"
#include "scene/RenderWindow.h"

namespace ox::render {

bool NativePipeline::containsResource(const std::string &name) const {
    return contains(name, resourceGraph);
}

uint32_t NativePipeline::addRenderWindow(const std::string &name, gfx::Format format, uint32_t width, uint32_t height,
                                         scene::RenderWindow *renderWindow, const std::string &depthStencilName) {
    return render::addRenderWindow(resources(), name, format, width, height, renderWindow, depthStencilName);
}
void NativePipeline::updateRenderWindow(const std::string &name, scene::RenderWindow *renderWindow,
                                        const std::string &depthStencilName) {
    render::updateRenderWindow(resources(), name, renderWindow, depthStencilName);
}
uint32_t NativePipeline::addRenderTarget(const std::string &name, gfx::Format format, uint32_t width, uint32_t height,
                                         ResourceResidency residency) {
    return render::addRenderTarget(resources(), name, format, width, height, residency);
}
uint32_t NativePipeline::addDepthStencil(const std::string &name, gfx::Format format, uint32_t width, uint32_t height,
                                         ResourceResidency residency) {
    return render::addDepthStencil(resources(), name, format, width, height, residency);
}
void NativePipeline::updateRenderTarget(const std::string &name, uint32_t width, uint32_t height, gfx::Format format) {
    render::updateRenderTarget(resources(), name, width, height, format);
}
void NativePipeline::updateDepthStencil(const std::string &name, uint32_t width, uint32_t height, gfx::Format format) {
    render::updateDepthStencil(resources(), name, width, height, format);
}
uint32_t NativePipeline::addBuffer(const std::string &name, uint32_t size, ResourceFlags flags,
                                   ResourceResidency residency) {
    return render::addBuffer(resources(), name, size, flags, residency);
}
void NativePipeline::updateBuffer(const std::string &name, uint32_t size) {
    render::updateBuffer(resources(), name, size);
}
uint32_t NativePipeline::addExternalTexture(const std::string &name, gfx::Texture *texture, ResourceFlags flags) {
    return render::addExternalTexture(resources(), name, texture, flags);
}
void NativePipeline::updateExternalTexture(const std::string &name, gfx::Texture *texture) {
    render::updateExternalTexture(resources(), name, texture);
}
uint32_t NativePipeline::addTexture(const std::string &name, gfx::TextureType type, gfx::Format format, uint32_t width,
                                    uint32_t height, uint32_t depth, uint32_t arraySize, uint32_t mipLevels,
                                    gfx::SampleCount sampleCount, ResourceFlags flags, ResourceResidency residency) {
    return render::addTexture(resources(), name, type, format, width, height, depth, arraySize, mipLevels,
                              sampleCount, flags, residency);
}
void NativePipeline::updateTexture(const std::string &name, gfx::Format format, uint32_t width, uint32_t height,
                                   uint32_t depth, uint32_t arraySize, uint32_t mipLevels,
                                   gfx::SampleCount sampleCount) {
    render::updateResource(resources(), name, format, width, height, depth, arraySize, mipLevels, sampleCount);
}
uint32_t NativePipeline::addResource(const std::string &name, ResourceDimension dimension, gfx::Format format,
                                     uint32_t width, uint32_t height, uint32_t depth, uint32_t arraySize,
                                     uint32_t mipLevels, gfx::SampleCount sampleCount, ResourceFlags flags,
                                     ResourceResidency residency) {
    return render::addResource(resources(), name, dimension, format, width, height, depth, arraySize, mipLevels,
                               sampleCount, flags, residency);
}
void NativePipeline::updateResource(const std::string &name, gfx::Format format, uint32_t width, uint32_t height,
                                    uint32_t depth, uint32_t arraySize, uint32_t mipLevels,
                                    gfx::SampleCount sampleCount) {
    render::updateResource(resources(), name, format, width, height, depth, arraySize, mipLevels, sampleCount);
}
uint32_t NativePipeline::addStorageBuffer(const std::string &name, gfx::Format format, uint32_t size,
                                          ResourceResidency residency) {
    return render::addStorageBuffer(resources(), name, format, size, residency);
}
uint32_t NativePipeline::addStorageTexture(const std::string &name, gfx::Format format, uint32_t width,
                                           uint32_t height, ResourceResidency residency) {
    return render::addStorageTexture(resources(), name, format, width, height, residency);
}
uint32_t NativePipeline::addShadingRateTexture(const std::string &name, uint32_t width, uint32_t height,
                                               ResourceResidency residency) {
    return render::addShadingRateTexture(resources(), name, width, height, residency);
}
void NativePipeline::updateStorageBuffer(const std::string &name, uint32_t size, gfx::Format format) {
    render::updateStorageBuffer(resources(), name, size, format);
}
void NativePipeline::updateStorageTexture(const std::string &name, uint32_t width, uint32_t height,
                                          gfx::Format format) {
    render::updateStorageTexture(resources(), name, width, height, format);
}
void NativePipeline::updateShadingRateTexture(const std::string &name, uint32_t width, uint32_t height) {
    render::updateShadingRateTexture(resources(), name, width, height);
}
uint32_t NativePipeline::addCustomBuffer(const std::string &name, const gfx::BufferInfo &info,
                                         const std::string &type) {
    return render::addCustomBuffer(resources(), name, info, type);
}
uint32_t NativePipeline::addCustomTexture(const std::string &name, const gfx::TextureInfo &info,
                                          const std::string &type) {
    return render::addCustomTexture(resources(), name, info, type);
}

// ---- planar reflection probes ----

namespace {
constexpr uint32_t PLANAR_PROBE = 1;
constexpr auto CLEAR_COLOR_BITS = static_cast<gfx::ClearFlagBit>(0x1 | 0x8);
constexpr auto CLEAR_DEPTH_BIT = static_cast<gfx::ClearFlagBit>(0x2);
constexpr auto CLEAR_STENCIL_BIT = static_cast<gfx::ClearFlagBit>(0x4);
constexpr auto REFLECT_MAP_QUEUE_HINT = static_cast<QueueHint>(1);
} // namespace

void NativePipeline::addBuiltinReflectionProbePass(const scene::Camera *camera) {
    const scene::ReflectionProbeManager *manager = scene::ReflectionProbeManager::getInstance();
    if (!manager || !camera) return;
    const auto &probes = manager->getProbes();
    for (size_t index = 0; index != probes.size(); ++index) {
        scene::ReflectionProbe *probe = probes[index];
        if (!probe || !probe->needRender() || probe->probeType != static_cast<int32_t>(PLANAR_PROBE)) continue;
        auto *window = probe->realtimePlanarTexture
                           ? static_cast<scene::RenderWindow *>(probe->realtimePlanarTexture->getWindow())
                           : nullptr;
        const scene::Camera *probeCamera = probe->getCamera();
        if (!window || !probeCamera) continue;
        const Vec2 area = probe->renderArea();
        addReflectionProbePass(static_cast<uint32_t>(index), *window, static_cast<uint32_t>(std::max(area.x, 0.F)),
                               static_cast<uint32_t>(std::max(area.y, 0.F)), *probeCamera, *camera, probe);
    }
}

void NativePipeline::addReflectionProbePass(uint32_t index, scene::RenderWindow &window, uint32_t width,
                                            uint32_t height, const scene::Camera &probeCamera,
                                            const scene::Camera &camera, scene::ReflectionProbe *probe) {
    // Each probe draws into resources of its own, so one probe never overwrites another's.
    const std::string cameraName = "Camera" + std::to_string(index);
    const std::string colorName = "reflectionProbePassColor" + cameraName;
    const std::string depthStencilName = "reflectionProbePassDS" + cameraName;
    if (!containsResource(colorName)) {
        if (render::addRenderWindow(resources(), colorName, gfx::Format::RGBA8, width, height, &window, "") ==
            NULL_VERTEX) {
            return;
        }
        addDepthStencilOf(resources(), depthStencilName, gfx::Format::DEPTH_STENCIL, width, height,
                          ResourceResidency::EXTERNAL, nullptr);
    }
    updateRenderWindow(colorName, &window, "");
    updateDepthStencil(depthStencilName, width, height, gfx::Format::DEPTH_STENCIL);

    std::unique_ptr<RenderPassBuilder> pass(render::addRenderPass(passes(), width, height, "default"));
    pass->setName("ReflectionProbePass" + std::to_string(index));
    pass->setViewport({0, 0, width, height, 0.F, 1.F});
    const gfx::ClearFlagBit clear = probeCamera.clearFlag;
    const bool clearColor = (clear & CLEAR_COLOR_BITS) != gfx::ClearFlagBit::NONE;
    const bool clearDepthStencil = hasAllFlags(clear, CLEAR_DEPTH_BIT | CLEAR_STENCIL_BIT);
    pass->addRenderTarget(colorName, clearColor ? gfx::LoadOp::CLEAR : gfx::LoadOp::LOAD, gfx::StoreOp::STORE,
                          probeCamera.clearColor);
    pass->addDepthStencil(depthStencilName, clearDepthStencil ? gfx::LoadOp::CLEAR : gfx::LoadOp::LOAD,
                          gfx::StoreOp::STORE, probeCamera.clearDepth, static_cast<uint8_t>(probeCamera.clearStencil),
                          clear);
    std::unique_ptr<RenderQueueBuilder> queue(pass->addQueue(REFLECT_MAP_QUEUE_HINT, "reflect-map", ""));
    if (!queue) return;
    queue->addSceneOfCamera(const_cast<scene::Camera *>(&camera), LightInfo(nullptr, 0, false, probe),
                            SceneFlags::OPAQUE | SceneFlags::REFLECTION_PROBE);
}

} // namespace ox::render
