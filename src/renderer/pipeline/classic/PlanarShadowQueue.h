#pragma once
// Planar (projected) shadows inside the forward pass: every visible caster drawn once more,
// flattened onto the shadow plane, with its own "planar-shadow" pass when it has one and the
// shadow settings' planar material otherwise.

#include <cstdint>
#include <vector>

#include "base/Ptr.h"

namespace ox {
namespace gfx {
class CommandBuffer;
class Device;
class RenderPass;
class Shader;
} // namespace gfx
namespace scene {
class Camera;
class Model;
class Pass;
class SubModel;
} // namespace scene

namespace pipeline {

class RenderPipeline;
class RenderInstancedQueue;

class PlanarShadowQueue final {
public:
    explicit PlanarShadowQueue(RenderPipeline *pipeline);
    ~PlanarShadowQueue();
    PlanarShadowQueue(const PlanarShadowQueue &) = delete;
    PlanarShadowQueue &operator=(const PlanarShadowQueue &) = delete;

    void gatherShadowPasses(scene::Camera *camera, gfx::CommandBuffer *cmdBuff);
    void recordCommandBuffer(gfx::Device *device, gfx::RenderPass *renderPass, gfx::CommandBuffer *cmdBuff,
                             uint32_t subpassID = 0);
    void clear();
    // The sub-model's first pass in the "planar-shadow" phase, or 0xFFFFFFFF.
    uint32_t getShadowPassIndex(const scene::SubModel *subModel) const;
    void destroy();

    const std::vector<const scene::Model *> &getCastModels() const { return _castModels; }
    const std::vector<scene::SubModel *> &getSubModels() const { return _subModels; }
    const std::vector<scene::Pass *> &getPasses() const { return _passes; }
    const std::vector<gfx::Shader *> &getShaders() const { return _shaders; }
    RenderInstancedQueue *getInstancedQueue() const { return _instancedQueue; }

private:
    // Shadows on, of the planar kind, with a usable plane normal.
    bool isActive() const;

    RenderPipeline *_pipeline{nullptr};
    IntrusivePtr<RenderInstancedQueue> _instancedQueue;
    uint32_t _phaseID{0};
    std::vector<const scene::Model *> _castModels;
    std::vector<scene::SubModel *> _subModels;
    std::vector<scene::Pass *> _passes;
    std::vector<gfx::Shader *> _shaders;
};

} // namespace pipeline
} // namespace ox
