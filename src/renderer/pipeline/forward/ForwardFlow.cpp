#include "renderer/pipeline/forward/ForwardFlow.h"

#include "renderer/pipeline/forward/ForwardStage.h"

namespace ox::pipeline {

const RenderFlowInfo &ForwardFlow::getInitializeInfo() {
    static const RenderFlowInfo info{"ForwardFlow", 1, 0, {}};
    return info;
}

bool ForwardFlow::initialize(const RenderFlowInfo &info) {
    RenderFlow::initialize(info);
    if (_stages.empty()) {
        IntrusivePtr<ForwardStage> stage(new ForwardStage());
        stage->initialize(ForwardStage::getInitializeInfo());
        _stages.emplace_back(stage);
    }
    return true;
}

} // namespace ox::pipeline
