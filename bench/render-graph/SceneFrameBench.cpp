// One render-graph frame drawing a scene of 1,000 and 10,000 lit cubes (culling, queue filling and
// sorting, instancing and light uploads, recording) through the device agent on the no-op device,
// and straight to it. Baseline, timed in the same iteration: the same models' draws issued straight
// through gfx with every object made once. Counters: microseconds per frame for both and their
// ratio. The combined case puts 20 passes over 50 managed targets (each clears its target and
// samples the previous pass's) before the scene pass of 1,000 cubes, its baseline the same clears
// before the direct draws. The forward case compares the same scene's render-graph frame with the
// forward pipeline's frame of it (culling, queues, sorting and recording on both sides).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "LayoutFixture.h"
#include "gfx/base/GFXFramebuffer.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/render-graph/NativePipeline.h"
#include "renderer/pipeline/forward/ForwardPipeline.h"
#include "support/ClassicFrameRig.h"
#include "support/DirectClears.h"
#include "support/FrameAgainstDirect.h"

namespace {

using namespace ox;
using namespace ox::render;

// The rig's world and models under a forward pipeline (which the world needs and whose set the
// direct draws bind), and a render-graph pipeline whose one pass draws the world's scene.
struct SceneFrame {
    static constexpr int TARGETS = 50;
    static constexpr uint32_t SIZE = 256;
    static std::string target(int i) { return "rt" + std::to_string(i % TARGETS); }

    SceneFrame(size_t modelCount, int clearPasses, bool agent) : rig(new gfx::EmptyDevice(), agent) {
        forward = new pipeline::ForwardPipeline();
        forward->initialize({});
        rig.driveForwardGrid(forward, modelCount);
        device->frameSync();
        device->acquire(nullptr, 0);
        forward->render({rig.world.camera});
        device->present();
        renderPass = rig.world.window->getFramebuffer()->getRenderPass();

        // The stage has no "default" phase: the queue then draws the passes classic effects make,
        // which carry no layout phase.
        addVertex(RenderStageTag{}, NULL_VERTEX, "Forward", 0, PipelineLayoutData(alloc), RenderStageData(alloc),
                  layout);
        render::test::addNames(layout, {"ox_tex"}, {});
        native = std::make_unique<NativePipeline>(alloc, &layout);
        native->pipelineSceneData = static_cast<pipeline::PipelineSceneData *>(forward->getPipelineSceneData());
        native->activate(nullptr);
        native->addRenderTarget("rt", gfx::Format::RGBA8, SIZE, SIZE, ResourceResidency::MANAGED);
        if (clearPasses > 0) {
            for (int i = 0; i < TARGETS; ++i) {
                native->addRenderTarget(target(i), gfx::Format::RGBA8, SIZE, SIZE, ResourceResidency::MANAGED);
            }
        }
        native->beginSetup();
        for (int i = 0; i < clearPasses; ++i) {
            std::unique_ptr<BasicRenderPassBuilder> clear(native->addRenderPass(SIZE, SIZE, "Forward"));
            clear->addRenderTarget(target(i));
            if (i > 0) clear->addTexture(target(i - 1), "ox_tex");
            std::unique_ptr<RenderQueueBuilder> queue(clear->addQueue());
            addDirectClear();
        }
        std::unique_ptr<BasicRenderPassBuilder> pass(native->addRenderPass(SIZE, SIZE, "Forward"));
        pass->addRenderTarget("rt", gfx::LoadOp::CLEAR, gfx::StoreOp::STORE, gfx::Color{});
        std::unique_ptr<RenderQueueBuilder> queue(pass->addQueue());
        std::unique_ptr<SceneBuilder> scene(
            queue->addScene(rig.world.camera, SceneFlags::OPAQUE | SceneFlags::BLEND, nullptr, nullptr));
        frame();
        device->present();
        addQueuedDraws();
    }
    ~SceneFrame() {
        native->destroy();
        native.reset();
        rig.shadowPasses.clear();
        clears.clear();
    }

    void frame() {
        device->frameSync();
        device->acquire(nullptr, 0);
        native->executeRenderGraph(native->renderGraph);
    }
    // The baseline issues exactly the draws the frame's queue recorded, in its order.
    void addQueuedDraws() {
        const SceneCulling &culling = native->nativeContext.sceneCulling;
        if (culling.numRenderQueues == 0) return;
        const NativeRenderQueue &queue = culling.renderQueues[0];
        for (const auto *list : {&queue.opaqueQueue, &queue.transparentQueue}) {
            for (const DrawInstance &draw : list->instances) {
                scene::SubModel *sub = draw.subModel;
                scene::Pass *pass = sub->getPass(draw.passIndex);
                rig.draws.push_back({pipeline::PipelineStateManager::getOrCreatePipelineState(
                                         pass, sub->getShader(draw.passIndex), sub->getInputAssembler(), renderPass, 0),
                                     pass->getDescriptorSet(), sub->getDescriptorSet(), sub->getInputAssembler()});
            }
        }
    }
    // A cleared target of the baseline, drawn before the scene as the graph's clear passes are.
    void addDirectClear() {
        clears.add(device);
        rig.shadowPasses.push_back({clears.framebuffers.back().get(), {0, 0, SIZE, SIZE}, nullptr, {}});
    }
    // The graph's queues bind every draw's objects; so does the baseline.
    void baselineFrame() { rig.directFrame(renderPass, forward->getDescriptorSet()); }
    void forwardFrame() {
        device->frameSync();
        device->acquire(nullptr, 0);
        forward->render({rig.world.camera});
    }

    bench::ClassicFrameRig rig;
    gfx::Device *device{rig.device};
    pipeline::ForwardPipeline *forward{nullptr}; // held by the rig
    gfx::RenderPass *renderPass{nullptr};
    Allocator alloc;
    LayoutGraphData layout{alloc};
    std::unique_ptr<NativePipeline> native;
    bench::DirectClears clears{SIZE};
};

void BM_RenderGraphSceneFrame(benchmark::State &state) {
    SceneFrame f(static_cast<size_t>(state.range(0)), static_cast<int>(state.range(1)), state.range(2) != 0);
    state.counters["draws"] = static_cast<double>(f.rig.draws.size());
    bench::timeFrameAgainstDirect(state, f, "frame_us");
}
// Models, clear passes before the scene; through the device agent (as the program runs) and
// straight to the no-op device.
BENCHMARK(BM_RenderGraphSceneFrame)
    ->ArgsProduct({{1000, 10000}, {0}, {1, 0}})
    ->ArgsProduct({{1000}, {20}, {1, 0}})
    ->ArgNames({"models", "passes", "agent"})
    ->Unit(benchmark::kMillisecond);

// The same scene's frame under the forward pipeline as the baseline.
struct AgainstForward {
    SceneFrame &scene;
    gfx::Device *device{scene.device};
    void frame() { scene.frame(); }
    void baselineFrame() { scene.forwardFrame(); }
};

void BM_RenderGraphAgainstForward(benchmark::State &state) {
    SceneFrame f(static_cast<size_t>(state.range(0)), 0, state.range(1) != 0);
    AgainstForward frames{f};
    bench::timeFrameAgainstDirect(state, frames, "frame_us", "forward_us");
}
BENCHMARK(BM_RenderGraphAgainstForward)
    ->ArgsProduct({{1000, 10000}, {0, 1}})
    ->ArgNames({"models", "agent"})
    ->Unit(benchmark::kMillisecond);

} // namespace
