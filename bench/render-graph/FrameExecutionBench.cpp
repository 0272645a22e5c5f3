// One recorded frame of a 20-pass graph over 50 managed targets (each pass clears its target and
// samples the previous pass's) on the no-op device, against the same command stream issued
// straight through gfx with its render passes and framebuffers made once, both in every
// iteration. Counters: microseconds per frame for both, the ratio, the frame's analysis,
// descriptor preparation and recording apart, a fresh analysis of the graph, and the frame's heap
// allocations after warm-up (anything not served by the pipeline's scratch pool).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "LayoutFixture.h"
#include "renderer/gfx-base/GFXCommandBuffer.h"
#include "renderer/gfx-base/GFXFramebuffer.h"
#include "renderer/gfx-base/GFXQueue.h"
#include "renderer/gfx-base/GFXRenderPass.h"
#include "renderer/gfx-empty/EmptyDevice.h"
#include "renderer/pipeline/custom/FrameGraphDispatcher.h"
#include "renderer/pipeline/custom/NativePipeline.h"
#include "support/FrameAgainstDirect.h"

namespace {
std::atomic<size_t> heapAllocations{0};
} // namespace

void *operator new(size_t size) {
    heapAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void *p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// GCC takes these for frees of the library's own allocations; the operator new above uses malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, size_t /*size*/) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using namespace ox;
using namespace ox::render;

constexpr int PASSES = 20;
constexpr int RESOURCES = 50;
constexpr uint32_t SIZE = 256;

std::string target(int i) { return "rt" + std::to_string(i % RESOURCES); }

// The no-op device, the pipeline with its graph built once, and the direct baseline's objects.
struct Frames {
    Frames() {
        gfx::Device::isSupportDetachDeviceThread = false;
        device = new gfx::EmptyDevice();
        device->initialize(gfx::DeviceInfo{});
        buildPipeline();
        buildDirect();
    }
    ~Frames() {
        pipeline->destroy();
        pipeline.reset();
        framebuffers.clear();
        passes.clear();
        textures.clear();
        device->destroy();
        device->release();
        gfx::Device::isSupportDetachDeviceThread = true;
    }

    void buildPipeline() {
        const uint32_t stage = addVertex(RenderStageTag{}, NULL_VERTEX, "Forward", 0, PipelineLayoutData(alloc),
                                         RenderStageData(alloc), layout);
        addVertex(RenderPhaseTag{}, stage, "default", 0, PipelineLayoutData(alloc), RenderPhaseData(alloc), layout);
        test::addNames(layout, {"ox_tex"}, {});
        pipeline = std::make_unique<NativePipeline>(alloc, &layout);
        pipeline->activate(nullptr);
        for (int i = 0; i < RESOURCES; ++i) {
            pipeline->addRenderTarget(target(i), gfx::Format::RGBA8, SIZE, SIZE, ResourceResidency::MANAGED);
        }
        pipeline->beginSetup();
        for (int i = 0; i < PASSES; ++i) {
            std::unique_ptr<BasicRenderPassBuilder> pass(pipeline->addRenderPass(SIZE, SIZE, "Forward"));
            pass->addRenderTarget(target(i));
            if (i > 0) pass->addTexture(target(i - 1), "ox_tex");
            std::unique_ptr<RenderQueueBuilder> queue(pass->addQueue());
        }
    }
    void buildDirect() {
        for (int i = 0; i < PASSES; ++i) {
            gfx::TextureInfo info;
            info.usage = gfx::TextureUsageBit::COLOR_ATTACHMENT | gfx::TextureUsageBit::SAMPLED;
            info.format = gfx::Format::RGBA8;
            info.width = SIZE;
            info.height = SIZE;
            textures.emplace_back(device->createTexture(info));
            gfx::RenderPassInfo rp;
            rp.colorAttachments.push_back({gfx::Format::RGBA8});
            passes.emplace_back(device->createRenderPass(rp));
            framebuffers.emplace_back(
                device->createFramebuffer({passes.back().get(), {textures.back().get()}, nullptr, nullptr}));
        }
    }

    void frame() { pipeline->executeRenderGraph(pipeline->renderGraph); }
    void baselineFrame() {
        gfx::CommandBuffer *cmd = device->getCommandBuffer();
        const gfx::Color clear{0, 0, 0, 1};
        cmd->begin(nullptr, 0, nullptr);
        for (int i = 0; i < PASSES; ++i) {
            cmd->beginRenderPass(passes[i].get(), framebuffers[i].get(), {0, 0, SIZE, SIZE}, &clear, 1.F, 0, nullptr, 0);
            cmd->setViewport({0, 0, SIZE, SIZE, 0.F, 1.F});
            cmd->endRenderPass();
        }
        cmd->end();
        device->flushCommands(&cmd, 1);
        device->getQueue()->submit(&cmd, 1);
    }

    gfx::Device *device{nullptr};
    Allocator alloc;
    LayoutGraphData layout{alloc};
    std::unique_ptr<NativePipeline> pipeline;
    std::vector<IntrusivePtr<gfx::Texture>> textures;
    std::vector<IntrusivePtr<gfx::RenderPass>> passes;
    std::vector<IntrusivePtr<gfx::Framebuffer>> framebuffers;
};

void BM_ExecuteRenderGraph(benchmark::State &state) {
    Frames frames;
    frames.frame(); // warm-up: targets, render passes, pools, the scratch pool's chunks
    frames.frame();
    const size_t before = heapAllocations.load(std::memory_order_relaxed);
    constexpr int COUNTED = 100;
    for (int i = 0; i < COUNTED; ++i) frames.frame();
    state.counters["heap_allocations_per_frame"] =
        static_cast<double>(heapAllocations.load(std::memory_order_relaxed) - before) / COUNTED;

    bench::timeFrameAgainstDirect(state, frames, "frame_us");

    // Where the frame's time goes: the analysis (here the kept one, checked against the graph),
    // descriptor preparation, and the rest (mounting, culling, recording, submitting). Each frame
    // follows a present, as in the timed loop, so the parts add up to its frame time.
    NativePipeline::FrameStageTimes times;
    frames.pipeline->stageTimes = &times;
    constexpr int SPLIT = 200;
    for (int i = 0; i < SPLIT; ++i) {
        frames.frame();
        frames.device->present();
    }
    frames.pipeline->stageTimes = nullptr;
    state.counters["analysis_us"] = times.analysisMicros / times.frames;
    state.counters["descriptors_us"] = times.descriptorMicros / times.frames;
    state.counters["recording_us"] = (times.frameMicros - times.analysisMicros - times.descriptorMicros) / times.frames;
    state.counters["kept_analyses"] = static_cast<double>(times.keptAnalyses) / times.frames;

    // Analysing the graph afresh (access graph and barriers), as a frame whose graph changed does.
    using Clock = std::chrono::steady_clock;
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

BENCHMARK(BM_ExecuteRenderGraph);
