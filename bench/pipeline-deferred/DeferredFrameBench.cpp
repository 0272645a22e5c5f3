// Main-thread time of a deferred frame over 1,000 and 10,000 models, through the device agent on
// the no-op device. Baseline, timed in the same iteration: the same G-buffer draws and the two
// full-screen draws (lighting, post-process) issued straight through gfx with every object
// (pipeline states, descriptor sets, input assemblers, render pass, framebuffer) made once. The
// counters give microseconds per frame for each and their ratio.

#include <benchmark/benchmark.h>

#include "renderer/pipeline/classic/ClassicPipelineAdapter.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/deferred/DeferredEffects.h"
#include "renderer/pipeline/deferred/DeferredPipeline.h"
#include "renderer/pipeline/deferred/DeferredPipelineSceneData.h"
#include "support/ClassicFrameRig.h"
#include "support/FrameAgainstDirect.h"

namespace {

using namespace ox;

// The root driving the deferred pipeline through its bridge, and a grid of lit cubes in view.
struct Frame {
    explicit Frame(size_t modelCount) {
        // The built-in effects load when the root activates the pipeline.
        rig.registerEffects(pipeline::test::forwardEffects());
        rig.registerEffects(pipeline::test::deferredEffects());
        deferred = new pipeline::DeferredPipeline();
        deferred->initialize({});
        rig.holdPipeline(deferred);
        rig.root->setRenderPipeline(new pipeline::ClassicPipelineAdapter(deferred, true));
        deferred->getPipelineSceneData()->setHDR(false);
        rig.buildGrid(modelCount);
        // One frame makes the pipeline states and frame-graph resources both sides use.
        frame();
        device->present();
        prepareBaseline();
    }

    void frame() {
        device->frameSync();
        device->acquire(nullptr, 0);
        deferred->render({rig.world.camera});
    }

    // What the deferred frame ends up drawing, looked up once: the G-buffer draws, then lighting
    // and post-process over the full-screen quad.
    void prepareBaseline() {
        renderPass = rig.world.window->getFramebuffer()->getRenderPass();
        rig.addModelDraws(renderPass);
        const gfx::Rect area{0, 0, pipeline::test::ForwardWorld::SIZE, pipeline::test::ForwardWorld::SIZE};
        gfx::InputAssembler *quad = deferred->getIAByRenderArea(area);
        pipeline::DeferredPipelineSceneData *data = deferred->getDeferredSceneData();
        for (auto [pass, shader] : {std::pair{data->getLightingPass(), data->getLightingShader()},
                                    std::pair{data->getPostProcessPass(), data->getPostProcessShader()}}) {
            rig.draws.push_back({pipeline::PipelineStateManager::getOrCreatePipelineState(pass, shader, quad, renderPass, 0),
                                 pass->getDescriptorSet(), nullptr, quad});
        }
    }
    void baselineFrame() { rig.directFrame(renderPass, deferred->getDescriptorSet()); }

    bench::ClassicFrameRig rig;
    gfx::DeviceAgent *device{rig.device};
    pipeline::DeferredPipeline *deferred{nullptr}; // held by the rig
    gfx::RenderPass *renderPass{nullptr};
};

void BM_DeferredFrame(benchmark::State &state) {
    Frame f(static_cast<size_t>(state.range(0)));
    ox::bench::timeFrameAgainstDirect(state, f, "deferred_us");
}
BENCHMARK(BM_DeferredFrame)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
