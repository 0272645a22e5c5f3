#pragma once
// The stage of the forward colour pass: it sorts the culled models into its queues and records,
// in this order, the opaque queue, the instanced queue, the additive lights, the planar shadows,
// the transparent queue, the 2D batches and the profiler.

#include <cstdint>
#include <memory>

#include "base/Ptr.h"
#include "gfx/base/GFXDef.h"
#include "renderer/pipeline/classic/RenderStage.h"

namespace ox::pipeline {

class PlanarShadowQueue;
class RenderAdditiveLightQueue;
class RenderInstancedQueue;
class UIPhase;

class ForwardStage : public RenderStage {
public:
    static const RenderStageInfo &getInitializeInfo();

    ForwardStage();
    ~ForwardStage() override;

    bool initialize(const RenderStageInfo &info) override;
    void activate(RenderPipeline *pipeline, RenderFlow *flow) override;
    void destroy() override;
    void render(scene::Camera *camera) override;

    void dispenseRenderObject2Queues();

    RenderInstancedQueue *getInstancedQueue() const { return _instancedQueue; }
    RenderAdditiveLightQueue *getAdditiveLightQueue() const { return _additiveLightQueue.get(); }
    PlanarShadowQueue *getPlanarShadowQueue() const { return _planarShadowQueue.get(); }

private:
    // What the pass records once the frame graph runs it.
    void recordPass(scene::Camera *camera, uint32_t cameraOffset, gfx::RenderPass *renderPass);

    std::unique_ptr<PlanarShadowQueue> _planarShadowQueue;
    IntrusivePtr<RenderInstancedQueue> _instancedQueue;
    std::unique_ptr<RenderAdditiveLightQueue> _additiveLightQueue;
    std::unique_ptr<UIPhase> _uiPhase;
    uint32_t _phaseID{0};
};

} // namespace ox::pipeline
