// Main-thread time of a forward frame over 1,000 and 10,000 models, through the device agent on
// the no-op device, without shadows and with every model casting, the main light's shadow in four
// cascades and a shadowed spot light. Baseline, timed in the same iteration: the same draws (the
// shadow maps' casters, then the models) issued straight through gfx with every object (pipeline
// states, descriptor sets, input assemblers, render passes, framebuffers) made once, binding only
// what differs from the draw before, as the pipeline does. The counters
// give microseconds per frame for each, their ratio and the shadow-map draws of a frame; a
// shadowed frame that draws no shadows, or no spot-light map, is refused.

#include <benchmark/benchmark.h>

#include <string>

#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/forward/ForwardPipeline.h"
#include "support/ClassicFrameRig.h"
#include "support/FrameAgainstDirect.h"

namespace {

using namespace ox;

// The root driving the forward pipeline through its bridge, and a grid of lit cubes in view.
struct Frame {
    Frame(size_t modelCount, bool shadows) {
        forward = new pipeline::ForwardPipeline();
        forward->initialize({});
        rig.driveForwardGrid(forward, modelCount);
        if (shadows) rig.castShadows(forward);
        // One frame makes the pipeline states, shadow maps and frame-graph resources both sides use.
        frame();
        device->present();
        if (shadows) {
            problem = rig.addShadowPasses(forward, true);
            if (problem.empty() && !rig.spotMapDrawn) problem = "the spot light drew no shadow map";
        }
        renderPass = rig.world.window->getFramebuffer()->getRenderPass();
        rig.addModelDraws(renderPass);
    }

    void frame() {
        device->frameSync();
        device->acquire(nullptr, 0);
        forward->render({rig.world.camera});
    }
    // The pipeline binds only what differs from the draw before; so does its baseline.
    void baselineFrame() { rig.directFrame(renderPass, forward->getDescriptorSet(), true); }

    bench::ClassicFrameRig rig;
    gfx::DeviceAgent *device{rig.device};
    pipeline::ForwardPipeline *forward{nullptr}; // held by the rig
    gfx::RenderPass *renderPass{nullptr};
    std::string problem; // why the frame is not the one this measures
};

void BM_ForwardFrame(benchmark::State &state) { bench::runClassicFrame<Frame>(state, "forward_us"); }
BENCHMARK(BM_ForwardFrame)->Apply(bench::classicFrameCases);

} // namespace
