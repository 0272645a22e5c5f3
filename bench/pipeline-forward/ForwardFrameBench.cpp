// Main-thread time of a forward frame over 1,000 and 10,000 models, through the device agent on
// the no-op device. Baseline, timed in the same iteration: the same draws issued straight through
// gfx with every object (pipeline states, descriptor sets, input assemblers, render pass,
// framebuffer) made once. The counters give microseconds per frame for each and their ratio.

#include <benchmark/benchmark.h>

#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/forward/ForwardPipeline.h"
#include "support/ClassicFrameRig.h"
#include "support/FrameAgainstDirect.h"

namespace {

using namespace ox;

// The root driving the forward pipeline through its bridge, and a grid of lit cubes in view.
struct Frame {
    explicit Frame(size_t modelCount) {
        forward = new pipeline::ForwardPipeline();
        forward->initialize({});
        rig.driveForwardGrid(forward, modelCount);
        // One frame makes the pipeline states and frame-graph resources both sides use.
        frame();
        device->present();
        renderPass = rig.world.window->getFramebuffer()->getRenderPass();
        rig.addModelDraws(renderPass);
    }

    void frame() {
        device->frameSync();
        device->acquire(nullptr, 0);
        forward->render({rig.world.camera});
    }
    void baselineFrame() { rig.directFrame(renderPass, forward->getDescriptorSet()); }

    bench::ClassicFrameRig rig;
    gfx::DeviceAgent *device{rig.device};
    pipeline::ForwardPipeline *forward{nullptr}; // held by the rig
    gfx::RenderPass *renderPass{nullptr};
};

void BM_ForwardFrame(benchmark::State &state) {
    Frame f(static_cast<size_t>(state.range(0)));
    ox::bench::timeFrameAgainstDirect(state, f, "forward_us");
}
BENCHMARK(BM_ForwardFrame)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
