#pragma once
// The shadow-caster passes one light's shadow map must contain, instanced where the pass asks
// for it and one by one otherwise.

#include <cstdint>
#include <vector>

namespace ox {
namespace gfx {
class CommandBuffer;
class Device;
class RenderPass;
class Shader;
} // namespace gfx
namespace scene {
class Camera;
class Light;
class Model;
class Pass;
class SubModel;
} // namespace scene
namespace pipeline {

class RenderInstancedQueue;
class RenderPipeline;

class ShadowMapBatchedQueue final {
public:
    static constexpr uint32_t NO_PASS = 0xFFFFFFFFU;

    explicit ShadowMapBatchedQueue(RenderPipeline *pipeline);
    ~ShadowMapBatchedQueue();
    ShadowMapBatchedQueue(const ShadowMapBatchedQueue &) = delete;
    ShadowMapBatchedQueue &operator=(const ShadowMapBatchedQueue &) = delete;

    // Rebuilds the lists for the light (and, for a directional light, the cascade level) and
    // uploads the instanced data.
    void gatherLightPasses(const scene::Camera *camera, const scene::Light *light, gfx::CommandBuffer *cmdBuffer,
                           uint32_t level = 0);
    void add(const scene::Model *model);
    // The index of the sub-model's first shadow-caster pass, or NO_PASS.
    uint32_t getShadowPassIndex(const scene::SubModel *subModel) const;
    void clear();
    void recordCommandBuffer(gfx::Device *device, gfx::RenderPass *renderPass, gfx::CommandBuffer *cmdBuffer) const;
    // Owners call it before deleting the queue.
    void destroy();

    const std::vector<const scene::SubModel *> &getSubModels() const { return _subModels; }
    RenderInstancedQueue *getInstancedQueue() const { return _instancedQueue; }

private:
    void addCaster(const scene::Model *model);
    void addGrowing(const scene::SubModel *subModel, const scene::Pass *pass, gfx::Shader *shader);

    RenderPipeline *_pipeline{nullptr};
    std::vector<const scene::SubModel *> _subModels;
    std::vector<const scene::Pass *> _passes;
    std::vector<gfx::Shader *> _shaders;
    RenderInstancedQueue *_instancedQueue{nullptr}; // owned
    uint32_t _phaseID{0};
};

} // namespace pipeline
} // namespace ox
