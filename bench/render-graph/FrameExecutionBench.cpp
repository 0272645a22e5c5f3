// One recorded frame of a 20-pass graph over 50 managed targets (each pass clears its target and
// samples the previous pass's) on the no-op device, straight and through the device agent, against
// the same command stream issued straight through gfx with its render passes and framebuffers made
// once, both in every iteration. Two forms: "kept", the graph built once and executed every frame,
// and "rebuilt", the graph set up afresh by beginSetup and the builders every frame, as a game's
// script does. Counters: microseconds per frame for both, the ratio, the frame's analysis,
// descriptor preparation and recording apart, the share of frames that kept the analysis, replayed
// the pass order and kept the last frame's mounts, a fresh analysis of the graph (kept form), and
// the frame's heap allocations after warm-up (anything not served by the pipeline's scratch pool).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "LayoutFixture.h"
#include "gfx/agent/DeviceAgent.h"
#include "gfx/base/GFXCommandBuffer.h"
#include "gfx/base/GFXQueue.h"
#include "gfx/empty/EmptyDevice.h"
#include "renderer/pipeline/render-graph/analysis/FrameGraphDispatcher.h"
#include "renderer/pipeline/render-graph/NativePipeline.h"
#include "gfx/support/RecordingDevice.h"
#include "support/DirectClears.h"
#include "support/FrameAgainstDirect.h"
#include "support/HeapCount.h"

namespace {

using namespace ox;
using namespace ox::render;

constexpr int PASSES = 20;
constexpr int RESOURCES = 50;
constexpr uint32_t SIZE = 256;

std::string target(int i) { return "rt" + std::to_string(i % RESOURCES); }

// The device (behind the device agent, as the program runs, when `agent` is set), the pipeline
// with its graph built once, and the direct baseline's objects.
struct Frames {
    explicit Frames(gfx::Device *frameDevice, bool agent = false)
        : device(agent ? new gfx::DeviceAgent(frameDevice) : frameDevice) {
        gfx::Device::isSupportDetachDeviceThread = agent;
        device->initialize(gfx::DeviceInfo{});
        buildPipeline();
        buildDirect();
    }
    ~Frames() {
        pipeline->destroy();
        pipeline.reset();
        direct.clear();
        device->destroy();
        device->release();
        gfx::Device::isSupportDetachDeviceThread = true;
    }

    void buildPipeline() {
        const uint32_t stage = addVertex(RenderStageTag{}, NULL_VERTEX, "Forward", 0, PipelineLayoutData(alloc),
                                         RenderStageData(alloc), layout);
        addVertex(RenderPhaseTag{}, stage, "default", 0, PipelineLayoutData(alloc), RenderPhaseData(alloc), layout);
        render::test::addNames(layout, {"ox_tex"}, {});
        pipeline = std::make_unique<NativePipeline>(alloc, &layout);
        pipeline->activate(nullptr);
        for (int i = 0; i < RESOURCES; ++i) {
            pipeline->addRenderTarget(target(i), gfx::Format::RGBA8, SIZE, SIZE, ResourceResidency::MANAGED);
        }
        buildGraph();
    }
    void buildGraph() {
        pipeline->beginSetup();
        for (int i = 0; i < PASSES; ++i) {
            std::unique_ptr<BasicRenderPassBuilder> pass(pipeline->addRenderPass(SIZE, SIZE, "Forward"));
            pass->addRenderTarget(target(i));
            if (i > 0) pass->addTexture(target(i - 1), "ox_tex");
            std::unique_ptr<RenderQueueBuilder> queue(pass->addQueue());
        }
    }
    void buildDirect() {
        for (int i = 0; i < PASSES; ++i) direct.add(device);
    }

    void frame() {
        if (rebuild) buildGraph();
        pipeline->executeRenderGraph(pipeline->renderGraph);
    }
    void baselineFrame() {
        gfx::CommandBuffer *cmd = device->getCommandBuffer();
        cmd->begin(nullptr, 0, nullptr);
        direct.record(*cmd);
        cmd->end();
        device->flushCommands(&cmd, 1);
        device->getQueue()->submit(&cmd, 1);
    }

    bool rebuild{false}; // set up the graph again before every frame
    gfx::Device *device{nullptr};
    Allocator alloc;
    LayoutGraphData layout{alloc};
    std::unique_ptr<NativePipeline> pipeline;
    bench::DirectClears direct{SIZE};
};

std::vector<std::string> commandCalls(const gfx::test::CallLog &log) {
    std::vector<std::string> calls;
    for (std::string &name : log.names()) {
        if (name.rfind("CommandBuffer.", 0) == 0) calls.push_back(std::move(name));
    }
    return calls;
}

// Why the direct frame is not the graph's frame issued by hand, or empty: the first call where
// their streams part.
std::string streamDifference(bool rebuild) {
    auto *recording = new gfx::test::RecordingDevice();
    Frames frames(recording);
    frames.rebuild = rebuild;
    frames.frame();
    frames.frame();
    auto record = [&](auto issue) {
        recording->log().clear();
        issue();
        return commandCalls(recording->log());
    };
    const std::vector<std::string> graph = record([&] { frames.frame(); });
    const std::vector<std::string> direct = record([&] { frames.baselineFrame(); });
    for (size_t i = 0; i < std::max(graph.size(), direct.size()); ++i) {
        const std::string a = i < graph.size() ? graph[i] : "nothing";
        const std::string b = i < direct.size() ? direct[i] : "nothing";
        if (a != b) return "call " + std::to_string(i) + ": the graph issues " + a + ", the baseline " + b;
    }
    return "";
}

void BM_ExecuteRenderGraph(benchmark::State &state, bool rebuild, bool agent) {
    if (const std::string difference = streamDifference(rebuild); !difference.empty()) {
        state.SkipWithError(difference.c_str());
        return;
    }
    Frames frames(new gfx::EmptyDevice(), agent);
    frames.rebuild = rebuild;
    frames.frame(); // warm-up: targets, render passes, pools, the scratch pool's chunks
    frames.frame();
    const size_t before = ox::test::heapAllocations();
    constexpr int COUNTED = 100;
    for (int i = 0; i < COUNTED; ++i) frames.frame();
    state.counters["heap_allocations_per_frame"] =
        static_cast<double>(ox::test::heapAllocations() - before) / COUNTED;

    bench::timeFrameAgainstDirect(state, frames, "frame_us");

    // Where the frame's time goes: the graph's setup (rebuilt form), the analysis (the kept one,
    // checked against the graph), descriptor preparation, and the rest (mounting, culling,
    // recording, submitting). Frames run in batches between presents, as in the timed loop, so
    // the parts add up to its frame time.
    using Clock = std::chrono::steady_clock;
    NativePipeline::FrameStageTimes times;
    frames.pipeline->stageTimes = &times;
    constexpr int SPLIT = 200;
    double setupMicros = 0;
    for (int i = 0; i < SPLIT; ++i) {
        const auto setupStart = Clock::now();
        if (rebuild) frames.buildGraph();
        setupMicros += std::chrono::duration<double, std::micro>(Clock::now() - setupStart).count();
        frames.pipeline->executeRenderGraph(frames.pipeline->renderGraph);
        if ((i + 1) % bench::FRAMES_PER_BATCH == 0) frames.device->present();
    }
    frames.pipeline->stageTimes = nullptr;
    if (rebuild) state.counters["setup_us"] = setupMicros / SPLIT;
    state.counters["analysis_us"] = times.analysisMicros / times.frames;
    state.counters["descriptors_us"] = times.descriptorMicros / times.frames;
    state.counters["recording_us"] = (times.frameMicros - times.analysisMicros - times.descriptorMicros) / times.frames;
    state.counters["kept_analyses"] = static_cast<double>(times.keptAnalyses) / times.frames;
    state.counters["replayed_frames"] = static_cast<double>(times.replayedFrames) / times.frames;
    state.counters["unmounted_frames"] = static_cast<double>(times.unmountedFrames) / times.frames;
    if (rebuild) return;

    // Analysing the graph afresh (access graph and barriers), as a frame whose graph changed does.
    constexpr int ANALYSES = 200;
    const auto start = Clock::now();
    for (int i = 0; i < ANALYSES; ++i) {
        NativePipeline &p = *frames.pipeline;
        FrameGraphDispatcher dispatcher(p.resourceGraph, p.renderGraph, frames.layout, p.scratch(),
                                        Allocator(p.scratch()));
        benchmark::DoNotOptimize(dispatcher.run());
    }
    state.counters["fresh_analysis_us"] =
        std::chrono::duration<double, std::micro>(Clock::now() - start).count() / ANALYSES;
}

} // namespace

// Straight to the no-op device, and through the device agent.
BENCHMARK_CAPTURE(BM_ExecuteRenderGraph, kept, false, false);
BENCHMARK_CAPTURE(BM_ExecuteRenderGraph, kept_agent, false, true);
BENCHMARK_CAPTURE(BM_ExecuteRenderGraph, rebuilt, true, false);
BENCHMARK_CAPTURE(BM_ExecuteRenderGraph, rebuilt_agent, true, true);
