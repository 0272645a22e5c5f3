#pragma once
// The first stage of the main flow: sorts the culled opaque default-phase passes into its queues
// and declares the pass that draws them into the albedo, normal and emissive textures and the
// depth texture, as the first subpass of the render pass the lighting pass ends.

#include <cstdint>
#include <vector>

#include "base/Ptr.h"
#include "renderer/pipeline/classic/RenderQueue.h"
#include "renderer/pipeline/classic/RenderStage.h"

namespace ox::pipeline {

class RenderInstancedQueue;

class GbufferStage : public RenderStage {
public:
    static const RenderStageInfo &getInitializeInfo();

    GbufferStage();
    ~GbufferStage() override;

    bool initialize(const RenderStageInfo &info) override;
    void activate(RenderPipeline *pipeline, RenderFlow *flow) override;
    void destroy() override;
    void render(scene::Camera *camera) override;

    void dispenseRenderObject2Queues();
    RenderInstancedQueue *getInstancedQueue() const { return _instancedQueue; }
    // The blended passes of the stage's phase its last walk found, in walk order, or null when
    // that walk was not over the render objects as they stand (`version`) or in `phase`.
    const std::vector<FoundPass> *blendedPassesOf(uint64_t version, uint32_t phase) const {
        return version == _walkedVersion && phase == _phaseID ? &_blendedPasses : nullptr;
    }

private:
    IntrusivePtr<RenderInstancedQueue> _instancedQueue;
    uint32_t _phaseID{0};
    // What the last walk noted for the lighting stage's transparent queues, which would otherwise
    // walk every render object again to find them.
    std::vector<FoundPass> _blendedPasses;
    uint64_t _walkedVersion{0};
};

} // namespace ox::pipeline
