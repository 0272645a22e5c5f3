#pragma once

#include "renderer/pipeline/classic/RenderFlow.h"

namespace ox::pipeline {

// The flow that holds the forward stage.
class ForwardFlow : public RenderFlow {
public:
    static const RenderFlowInfo &getInitializeInfo();

    bool initialize(const RenderFlowInfo &info) override;
};

} // namespace ox::pipeline
