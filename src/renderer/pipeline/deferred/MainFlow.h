#pragma once

#include "renderer/pipeline/classic/RenderFlow.h"

namespace ox::pipeline {

// The deferred pipeline's drawing flow: G-buffer, lighting, bloom and post-process stages.
class MainFlow : public RenderFlow {
public:
    static const RenderFlowInfo &getInitializeInfo();

    bool initialize(const RenderFlowInfo &info) override;
};

} // namespace ox::pipeline
