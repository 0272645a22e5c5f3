#include "renderer/pipeline/deferred/MainFlow.h"

#include "renderer/pipeline/deferred/BloomStage.h"
#include "renderer/pipeline/deferred/GbufferStage.h"
#include "renderer/pipeline/deferred/LightingStage.h"
#include "renderer/pipeline/deferred/PostProcessStage.h"

namespace ox::pipeline {

namespace {

template <typename Stage>
void appendStage(RenderStageList &stages) {
    IntrusivePtr<Stage> stage(new Stage());
    stage->initialize(Stage::getInitializeInfo());
    stages.emplace_back(stage);
}

} // namespace

const RenderFlowInfo &MainFlow::getInitializeInfo() {
    static const RenderFlowInfo info{"MainFlow", 1, 0, {}};
    return info;
}

bool MainFlow::initialize(const RenderFlowInfo &info) {
    RenderFlow::initialize(info);
    if (_stages.empty()) {
        appendStage<GbufferStage>(_stages);
        appendStage<LightingStage>(_stages);
        appendStage<BloomStage>(_stages);
        appendStage<PostProcessStage>(_stages);
    }
    return true;
}

} // namespace ox::pipeline
