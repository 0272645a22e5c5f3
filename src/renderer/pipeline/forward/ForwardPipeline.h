#pragma once
// The classic pipeline that draws every camera in one forward colour pass, after the shadow and
// reflection-probe flows when those are listed.

#include <cstdint>
#include <vector>

#include "renderer/pipeline/classic/RenderPipeline.h"

namespace ox {
namespace gfx {
class Buffer;
class RenderPass;
class CommandBuffer;
class Swapchain;
} // namespace gfx
namespace scene {
class Camera;
class Light;
class Model;
} // namespace scene

namespace pipeline {

class ForwardPipeline : public RenderPipeline {
public:
    ForwardPipeline();
    ~ForwardPipeline() override = default;

    bool initialize(const RenderPipelineInfo &info) override;
    bool activate(gfx::Swapchain *swapchain) override;
    void render(const std::vector<scene::Camera *> &cameras) override;
    bool destroy() override;

    // Script reads these lists; the forward pipeline itself never fills them.
    const std::vector<const scene::Light *> &getValidLights() const { return _validLights; }
    const std::vector<gfx::Buffer *> &getLightBuffers() const { return _lightBuffers; }
    const std::vector<uint32_t> &getLightIndexOffsets() const { return _lightIndexOffsets; }
    const std::vector<uint32_t> &getLightIndices() const { return _lightIndices; }

private:
    bool activeRenderer(gfx::Swapchain *swapchain);

    std::vector<const scene::Light *> _validLights;
    std::vector<gfx::Buffer *> _lightBuffers;
    std::vector<uint32_t> _lightIndexOffsets;
    std::vector<uint32_t> _lightIndices;
    // This frame's cameras that can be drawn, kept to reuse its storage.
    std::vector<scene::Camera *> _cameras;
};

// The last camera in the list whose window has a swapchain becomes the one that draws the
// profiler, or none.
void decideProfilerCamera(const std::vector<scene::Camera *> &cameras);
const scene::Camera *getProfilerCamera();
void renderProfiler(gfx::RenderPass *renderPass, gfx::CommandBuffer *cmdBuff, scene::Model *profiler,
                    const scene::Camera *camera);

} // namespace pipeline
} // namespace ox
