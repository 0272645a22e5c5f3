#pragma once
// The models a reflection probe sees, drawn with their reflect-map pass or, lacking one, with
// their default pass compiled to write RGBE; the RGBE macro comes off again after recording.

#include <cstdint>
#include <vector>

#include "base/Ptr.h"
#include "scene/MacroPatch.h"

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
class ReflectionProbe;
class SubModel;
} // namespace scene
namespace pipeline {

class RenderInstancedQueue;
class RenderPipeline;

class ReflectionProbeBatchedQueue final {
public:
    static constexpr uint32_t NO_PASS = 0xFFFFFFFFU;

    explicit ReflectionProbeBatchedQueue(RenderPipeline *pipeline);
    ~ReflectionProbeBatchedQueue();
    ReflectionProbeBatchedQueue(const ReflectionProbeBatchedQueue &) = delete;
    ReflectionProbeBatchedQueue &operator=(const ReflectionProbeBatchedQueue &) = delete;

    void gatherRenderObjects(const scene::Camera *camera, gfx::CommandBuffer *cmdBuff,
                             const scene::ReflectionProbe *probe);
    void add(const scene::Model *model);
    void recordCommandBuffer(gfx::Device *device, gfx::RenderPass *renderPass, gfx::CommandBuffer *cmdBuff);
    // Takes the RGBE macro off every sub-model that was given it.
    void resetMacro();
    void clear();
    void destroy();

    uint32_t getReflectMapPassIndex(const scene::SubModel *subModel) const;
    uint32_t getDefaultPassIndex(const scene::SubModel *subModel) const;
    bool isUseReflectMapPass(const scene::SubModel *subModel) const;

    const std::vector<scene::SubModel *> &getSubModels() const { return _subModels; }
    const std::vector<IntrusivePtr<scene::SubModel>> &getPatchedSubModels() const { return _rgbeSubModels; }
    RenderInstancedQueue *getInstancedQueue() const { return _instancedQueue; }

private:
    uint32_t firstPassOfPhase(const scene::SubModel *subModel, uint32_t phase) const;

    RenderPipeline *_pipeline{nullptr};
    std::vector<scene::SubModel *> _subModels;
    std::vector<const scene::Pass *> _passes;
    std::vector<gfx::Shader *> _shaders;
    RenderInstancedQueue *_instancedQueue{nullptr}; // held
    uint32_t _phaseID{0};
    uint32_t _reflectMapPhaseID{0};
    std::vector<IntrusivePtr<scene::SubModel>> _rgbeSubModels;
    std::vector<scene::IMacroPatch> _patches;
};

} // namespace pipeline
} // namespace ox
