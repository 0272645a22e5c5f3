#pragma once
// The third stage of the main flow: with bloom on, turns "outputTexture" into "combineTex"
// through a prefilter pass at half size, N downsample and N upsample passes and a combine pass.

#include <array>
#include <cstdint>

#include "base/Ptr.h"
#include "renderer/pipeline/classic/RenderStage.h"

namespace ox {
namespace gfx {
class Buffer;
class Sampler;
} // namespace gfx
namespace pipeline {

class DeferredPipelineSceneData;

class BloomStage : public RenderStage {
public:
    static constexpr int32_t MAX_ITERATIONS = 6;

    static const RenderStageInfo &getInitializeInfo();

    BloomStage();
    ~BloomStage() override;

    bool initialize(const RenderStageInfo &info) override;
    void activate(RenderPipeline *pipeline, RenderFlow *flow) override;
    void destroy() override;
    void render(scene::Camera *camera) override;

    float getThreshold() const { return _threshold; }
    void setThreshold(float value) { _threshold = value; }
    float getIntensity() const { return _intensity; }
    void setIntensity(float value) { _intensity = value; }
    int32_t getIterations() const { return _iterations; }
    // Clamped to 1..6: the stage has six buffers and names of each kind, and none would leave the
    // combine pass reading an upsample result that does not exist.
    void setIterations(int32_t value);

    gfx::Sampler *getSampler() const { return _sampler; }
    gfx::Buffer *getPrefilterUBO() const { return _prefilterUBO; }
    gfx::Buffer *getDownsampleUBO(uint32_t i) const { return i < MAX_ITERATIONS ? _downsampleUBO[i].get() : nullptr; }
    gfx::Buffer *getUpsampleUBO(uint32_t i) const { return i < MAX_ITERATIONS ? _upsampleUBO[i].get() : nullptr; }
    gfx::Buffer *getCombineUBO() const { return _combineUBO; }

private:
    struct Frame;

    void createResources();
    Frame beginFrame(scene::Camera *camera, DeferredPipelineSceneData *sceneData);
    void addPrefilterPass(Frame &frame);
    void addDownsamplePasses(Frame &frame);
    void addUpsamplePasses(Frame &frame);
    void addCombinePass(Frame &frame);

    uint32_t _phaseID{0};
    float _threshold{1.0F};
    float _intensity{0.8F};
    int32_t _iterations{2};
    gfx::Sampler *_sampler{nullptr};
    IntrusivePtr<gfx::Buffer> _prefilterUBO;
    std::array<IntrusivePtr<gfx::Buffer>, MAX_ITERATIONS> _downsampleUBO;
    std::array<IntrusivePtr<gfx::Buffer>, MAX_ITERATIONS> _upsampleUBO;
    IntrusivePtr<gfx::Buffer> _combineUBO;
};

} // namespace pipeline
} // namespace ox
