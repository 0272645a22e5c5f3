#pragma once
// The second stage of the main flow: lights the G-buffer in a full-screen pass (the second
// subpass of the G-buffer's render pass) into "outputTexture", then draws the transparent queues
// and planar shadows over it. Up to ten lights come from a uniform buffer the stage fills per
// camera, or, with clustered culling, from the cluster buffers on the blackboard.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/Ptr.h"
#include "renderer/pipeline/classic/RenderStage.h"

namespace ox {
class ReflectionComp;
namespace gfx {
class Buffer;
class DescriptorSet;
class DescriptorSetLayout;
class Sampler;
} // namespace gfx
namespace pipeline {

struct FoundPass;
class PlanarShadowQueue;
class RenderQueue;

class LightingStage : public RenderStage {
public:
    static const RenderStageInfo &getInitializeInfo();

    LightingStage();
    ~LightingStage() override;

    bool initialize(const RenderStageInfo &info) override;
    void activate(RenderPipeline *pipeline, RenderFlow *flow) override;
    void destroy() override;
    void render(scene::Camera *camera) override;

    void gatherLights(scene::Camera *camera);
    void initLightingBuffer();
    void putTransparentObj2Queue();
    void fgLightingPass(scene::Camera *camera);
    void fgTransparent(scene::Camera *camera);

    gfx::Buffer *getLightBuffer() const { return _deferredLitsBufs; }
    const std::vector<float> &getLightData() const { return _lightBufferData; }
    uint32_t getMaxLights() const { return _maxDeferredLights; }
    gfx::DescriptorSet *getDescriptorSet() const { return _descriptorSet; }
    bool isTransparentQueueEmpty() const { return _isTransparentQueueEmpty; }
    // Made with the stage; no pass uses them yet.
    ReflectionComp *getReflectionComp() const { return _reflectionComp.get(); }
    RenderQueue *getReflectionRenderQueue() const { return _reflectionRenderQueue.get(); }

private:
    // The G-buffer stage's find of this frame's blended passes when every queue here takes only
    // those, or null.
    const std::vector<FoundPass> *blendedPassesFound() const;

    std::unique_ptr<PlanarShadowQueue> _planarShadowQueue;
    uint32_t _phaseID{0};
    IntrusivePtr<gfx::Buffer> _deferredLitsBufs;
    IntrusivePtr<gfx::Buffer> _deferredLitsBufView;
    std::vector<float> _lightBufferData;
    bool _isTransparentQueueEmpty{true};
    float _lightMeterScale{10000.0F};
    IntrusivePtr<gfx::DescriptorSet> _descriptorSet;
    IntrusivePtr<gfx::DescriptorSetLayout> _descLayout;
    uint32_t _maxDeferredLights{10};
    std::unique_ptr<ReflectionComp> _reflectionComp;
    std::unique_ptr<RenderQueue> _reflectionRenderQueue;
    uint32_t _reflectionPhaseID{0};
    gfx::Sampler *_defaultSampler{nullptr};
};

} // namespace pipeline
} // namespace ox
