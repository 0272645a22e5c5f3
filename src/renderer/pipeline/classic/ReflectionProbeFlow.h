#pragma once
// Renders every reflection probe that asks for it: a planar probe each frame, a cube probe's
// six faces once per request.

#include "renderer/pipeline/classic/RenderFlow.h"

namespace ox {
namespace scene {
class ReflectionProbe;
} // namespace scene
namespace pipeline {

class ReflectionProbeFlow final : public RenderFlow {
public:
    static const RenderFlowInfo &getInitializeInfo();

    ReflectionProbeFlow();
    ~ReflectionProbeFlow() override;

    bool initialize(const RenderFlowInfo &info) override;
    void render(scene::Camera *camera) override;
    void renderStage(scene::Camera *camera, scene::ReflectionProbe *probe);
};

} // namespace pipeline
} // namespace ox
