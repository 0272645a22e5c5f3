#pragma once
// One extra additive draw of every opaque sub-model per punctual light that reaches it, inside
// the forward pass. All lights of a camera share one dynamic uniform buffer: a draw picks its light
// by dynamic offset, and each light's global set (with its own shadow block) is written once per
// camera, not per draw.

#include <array>
#include <cstdint>
#include <vector>

#include "base/Ptr.h"
#include "gfx/base/GFXBuffer.h"

namespace ox {
namespace gfx {
class CommandBuffer;
class DescriptorSet;
class Device;
class RenderPass;
class Shader;
} // namespace gfx
namespace scene {
class Camera;
class Light;
class Model;
class Pass;
class RangedDirectionalLight;
class SphereLight;
class SpotLight;
class PointLight;
class SubModel;
} // namespace scene

namespace pipeline {

class RenderPipeline;
class RenderInstancedQueue;

// One sub-model and pass drawn once per entry: entry j is lit by lights[j], whose block starts at
// dynamicOffsets[j] in the light buffer.
struct AdditiveDraw {
    scene::SubModel *subModel{nullptr};
    const scene::Pass *pass{nullptr};
    gfx::Shader *shader{nullptr};
    std::vector<uint32_t> dynamicOffsets;
    std::vector<const scene::Light *> lights;
};

class RenderAdditiveLightQueue final {
public:
    static constexpr uint32_t LIGHT_BLOCK_BYTES = 80;
    static constexpr uint32_t INITIAL_CAPACITY = 16;
    static constexpr uint32_t SHADOW_BLOCK_FLOATS = 64;

    explicit RenderAdditiveLightQueue(RenderPipeline *pipeline);
    ~RenderAdditiveLightQueue();
    RenderAdditiveLightQueue(const RenderAdditiveLightQueue &) = delete;
    RenderAdditiveLightQueue &operator=(const RenderAdditiveLightQueue &) = delete;

    void gatherLightPasses(const scene::Camera *camera, gfx::CommandBuffer *cmdBuff);
    void recordCommandBuffer(gfx::Device *device, scene::Camera *camera, gfx::RenderPass *renderPass,
                             gfx::CommandBuffer *cmdBuff);
    void clear();

    // One entry per sub-model: the index of its first pass in the queue's phase, or its pass
    // count when it has none; true when some sub-model has one.
    bool getLightPassIndex(const scene::Model *model, std::vector<uint32_t> &passIndices) const;

    // True when the light does not reach the model; a model without world bounds is reached.
    static bool cullSphereLight(const scene::SphereLight *light, const scene::Model *model);
    static bool cullSpotLight(const scene::SpotLight *light, const scene::Model *model);
    static bool cullPointLight(const scene::PointLight *light, const scene::Model *model);
    static bool cullRangedDirLight(const scene::RangedDirectionalLight *light, const scene::Model *model);

    uint32_t getLightStride() const { return _lightBufferStride; }
    uint32_t getLightElementCount() const { return _lightBufferElementCount; }
    uint32_t getLightCapacity() const { return _lightBufferCount; }
    gfx::Buffer *getLightBuffer() const { return _lightBuffer; }
    gfx::Buffer *getFirstLightBufferView() const { return _firstLightBufferView; }
    const std::vector<float> &getLightData() const { return _lightBufferData; }
    // The shadow block the last light of the frame was given.
    const std::array<float, SHADOW_BLOCK_FLOATS> &getShadowBlock() const { return _shadowUBO; }
    const std::vector<AdditiveDraw> &getDraws() const { return _draws; }
    const std::vector<IntrusivePtr<RenderInstancedQueue>> &getInstancedQueues() const { return _instancedQueues; }

private:
    void updateUBOs(const scene::Camera *camera, gfx::CommandBuffer *cmdBuff);
    void updateLightDescriptorSet(const scene::Camera *camera, gfx::CommandBuffer *cmdBuff);
    bool hasLightPass(const scene::Model &model) const;
    void lightCulling(const scene::Model *model);
    void addRenderQueue(scene::SubModel *subModel, const scene::Model *model, scene::Pass *pass, uint32_t passIndex);
    void writeLightBlock(const scene::Light *light, float exposure, float *out) const;
    void writeShadowBlock(const scene::Light *light, bool r32fSupported, bool hasMainLight);

    RenderPipeline *_pipeline{nullptr};
    uint32_t _phaseID{0};
    uint32_t _lightBufferStride{0};
    uint32_t _lightBufferElementCount{0};
    uint32_t _lightBufferCount{INITIAL_CAPACITY};
    float _lightMeterScale{10000.0F};
    IntrusivePtr<gfx::Buffer> _lightBuffer;
    IntrusivePtr<gfx::Buffer> _firstLightBufferView;
    std::vector<float> _lightBufferData;
    std::array<float, SHADOW_BLOCK_FLOATS> _shadowUBO{};
    std::vector<uint32_t> _dynamicOffsets{0};
    std::vector<uint32_t> _lightIndices;
    std::vector<uint32_t> _passIndices;
    std::vector<const scene::Light *> _validLights;
    // Entry i belongs to valid light i.
    std::vector<uint32_t> _instancedLightOffsets;
    std::vector<const scene::Light *> _instancedLights;
    std::vector<IntrusivePtr<RenderInstancedQueue>> _instancedQueues;
    std::vector<AdditiveDraw> _draws;
};

} // namespace pipeline
} // namespace ox
