#pragma once
// The last stage of the main flow: draws the post-process material from the lit colour (or the
// bloom result) into the presented texture, then the 2D user interface and the profiler.

#include <cstdint>
#include <memory>

#include "renderer/pipeline/classic/RenderStage.h"

namespace ox::pipeline {

class UIPhase;

class PostProcessStage : public RenderStage {
public:
    static const RenderStageInfo &getInitializeInfo();

    PostProcessStage();
    ~PostProcessStage() override;

    bool initialize(const RenderStageInfo &info) override;
    void activate(RenderPipeline *pipeline, RenderFlow *flow) override;
    void destroy() override;
    void render(scene::Camera *camera) override;

private:
    std::unique_ptr<UIPhase> _uiPhase;
    uint32_t _phaseID{0};
};

} // namespace ox::pipeline
