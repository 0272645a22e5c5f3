#pragma once
// The classic pipeline that draws opaque geometry into a G-buffer, lights it in a full-screen
// pass, adds transparent geometry, bloom and a post-process pass, per camera.

#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/frame-graph/Handle.h"
#include "renderer/pipeline/classic/RenderPipeline.h"

namespace ox {
namespace gfx {
class Buffer;
class Swapchain;
} // namespace gfx
namespace scene {
class Camera;
class Light;
} // namespace scene
namespace pipeline {

class ClusterLightCulling;
class DeferredPipelineSceneData;

class DeferredPipeline : public RenderPipeline {
public:
    static const StringHandle fgStrHandleGbufferTexture[3];
    static const StringHandle fgStrHandleGbufferPass;
    static const StringHandle fgStrHandleLightingPass;
    static const StringHandle fgStrHandleTransparentPass;

    DeferredPipeline();
    ~DeferredPipeline() override;

    bool destroy() override;
    bool activate(gfx::Swapchain *swapchain) override;
    bool initialize(const RenderPipelineInfo &info) override;
    void render(const std::vector<scene::Camera *> &cameras) override;
    void onGlobalPipelineStateChanged() override;

    DeferredPipelineSceneData *getDeferredSceneData() const;
    ClusterLightCulling *getClusterLightCulling() const { return _clusterComp.get(); }

    // Script reads these; the pipeline itself never fills them.
    gfx::Buffer *getLightsUBO() const { return _lightsUBO; }
    const std::vector<const scene::Light *> &getValidLights() const { return _validLights; }
    const std::vector<gfx::Buffer *> &getLightBuffers() const { return _lightBuffers; }
    const std::vector<uint32_t> &getLightIndexOffsets() const { return _lightIndexOffsets; }
    const std::vector<uint32_t> &getLightIndices() const { return _lightIndices; }

private:
    bool activeRenderer(gfx::Swapchain *swapchain);

    gfx::Buffer *_lightsUBO{nullptr};
    std::vector<const scene::Light *> _validLights;
    std::vector<gfx::Buffer *> _lightBuffers;
    std::vector<uint32_t> _lightIndexOffsets;
    std::vector<uint32_t> _lightIndices;
    std::unique_ptr<ClusterLightCulling> _clusterComp;
};

} // namespace pipeline
} // namespace ox
