#pragma once
// Draws the 2D batches of a camera's scene with their "default" phase passes.

#include <cstdint>

namespace ox {
namespace gfx {
class RenderPass;
} // namespace gfx
namespace scene {
class Camera;
} // namespace scene
namespace pipeline {

class RenderPipeline;

class UIPhase final {
public:
    void activate(RenderPipeline *pipeline);
    // Records into the pipeline's first command buffer.
    void render(scene::Camera *camera, gfx::RenderPass *renderPass) const;

private:
    RenderPipeline *_pipeline{nullptr};
    uint32_t _phaseID{0};
};

} // namespace pipeline
} // namespace ox
