#pragma once
// The first stage of the main flow: sorts the culled opaque default-phase passes into its queues
// and declares the pass that draws them into the albedo, normal and emissive textures and the
// depth texture, as the first subpass of the render pass the lighting pass ends.

#include <cstdint>

#include "base/Ptr.h"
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

private:
    IntrusivePtr<RenderInstancedQueue> _instancedQueue;
    uint32_t _phaseID{0};
};

} // namespace ox::pipeline
