// Main-thread time of a deferred frame over 1,000 and 10,000 models, through the device agent on
// the no-op device, without shadows and with every model casting, the main light's shadow in four
// cascades and a shadowed spot light. Baseline, timed in the same iteration: the same shadow-map
// draws (each cascade's casters into its quarter of the map), G-buffer draws and the two
// full-screen draws (lighting, post-process) issued straight through gfx with every object
// (pipeline states, descriptor sets, input assemblers, render passes, framebuffers) made once,
// binding only what differs from the draw before, as the pipeline does. The
// counters give microseconds per frame for each, their ratio and the shadow-map draws of a frame;
// a shadowed frame that draws no shadows is refused.

#include <benchmark/benchmark.h>

#include <string>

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
    Frame(size_t modelCount, bool shadows) {
        // The built-in effects load when the root activates the pipeline.
        rig.registerEffects(pipeline::test::forwardEffects());
        rig.registerEffects(pipeline::test::deferredEffects());
        deferred = new pipeline::DeferredPipeline();
        deferred->initialize({});
        rig.holdPipeline(deferred);
        rig.root->setRenderPipeline(new pipeline::ClassicPipelineAdapter(deferred, true));
        deferred->getPipelineSceneData()->setHDR(false);
        rig.buildGrid(modelCount);
        if (shadows) rig.castShadows(deferred);
        // One frame makes the pipeline states and frame-graph resources both sides use.
        frame();
        device->present();
        // The deferred frame culls no punctual lights, so its shadow flow finds no shadowed spot
        // light to draw a map for: the spot light casts nothing there, and the baseline draws no
        // spot map either.
        if (shadows) problem = rig.addShadowPasses(deferred, false);
        prepareBaseline();
    }

    void frame() {
        device->frameSync();
        device->acquire(nullptr, 0);
        deferred->render({rig.world.camera});
    }

    // What the deferred frame draws after the shadow maps, looked up once: the G-buffer draws,
    // then lighting and post-process over the full-screen quad.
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
    // The pipeline binds only what differs from the draw before; so does its baseline.
    void baselineFrame() { rig.directFrame(renderPass, deferred->getDescriptorSet(), true); }

    bench::ClassicFrameRig rig;
    gfx::DeviceAgent *device{rig.device};
    pipeline::DeferredPipeline *deferred{nullptr}; // held by the rig
    gfx::RenderPass *renderPass{nullptr};
    std::string problem; // why the frame is not the one this measures
};

void BM_DeferredFrame(benchmark::State &state) { bench::runClassicFrame<Frame>(state, "deferred_us"); }
BENCHMARK(BM_DeferredFrame)->Apply(bench::classicFrameCases);

} // namespace
