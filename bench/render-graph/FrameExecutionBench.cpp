// One recorded frame of a 20-pass graph over 50 managed targets (each pass clears its target and
// samples the previous pass's) on the no-op device, against the same command stream issued
// straight through gfx with its render passes and framebuffers made once, measured first in the
// same run. Counters: thread CPU time per frame for both, the ratio, the analysis's share, and the
// frame's heap allocations after warm-up (anything not served by the pipeline's scratch pool).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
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

namespace {
std::atomic<size_t> heapAllocations{0};
} // namespace

void *operator new(size_t size) {
    heapAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void *p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, size_t /*size*/) noexcept { std::free(p); }

namespace {

using namespace ox;
using namespace ox::render;

constexpr int PASSES = 20;
constexpr int RESOURCES = 50;
constexpr uint32_t SIZE = 256;

double directNsPerFrame = 0;

double cpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

struct Device {
    Device() {
        gfx::Device::isSupportDetachDeviceThread = false;
        device = new gfx::EmptyDevice();
        device->initialize(gfx::DeviceInfo{});
    }
    ~Device() {
        device->destroy();
        device->release();
        gfx::Device::isSupportDetachDeviceThread = true;
    }
    gfx::Device *device{nullptr};
};

std::string target(int i) { return "rt" + std::to_string(i % RESOURCES); }

void BM_DirectFrame(benchmark::State &state) {
    Device device;
    gfx::Device *dev = device.device;
    std::vector<IntrusivePtr<gfx::Texture>> textures;
    std::vector<IntrusivePtr<gfx::RenderPass>> passes;
    std::vector<IntrusivePtr<gfx::Framebuffer>> framebuffers;
    for (int i = 0; i < PASSES; ++i) {
        gfx::TextureInfo info;
        info.usage = gfx::TextureUsageBit::COLOR_ATTACHMENT | gfx::TextureUsageBit::SAMPLED;
        info.format = gfx::Format::RGBA8;
        info.width = SIZE;
        info.height = SIZE;
        textures.emplace_back(dev->createTexture(info));
        gfx::RenderPassInfo rp;
        rp.colorAttachments.push_back({gfx::Format::RGBA8});
        passes.emplace_back(dev->createRenderPass(rp));
        framebuffers.emplace_back(dev->createFramebuffer({passes.back().get(), {textures.back().get()}, nullptr, nullptr}));
    }
    gfx::CommandBuffer *cmd = dev->getCommandBuffer();
    const gfx::Color clear{0, 0, 0, 1};
    double totalNs = 0;
    for (auto _ : state) {
        const double start = cpuNs();
        cmd->begin(nullptr, 0, nullptr);
        for (int i = 0; i < PASSES; ++i) {
            cmd->beginRenderPass(passes[i].get(), framebuffers[i].get(), {0, 0, SIZE, SIZE}, &clear, 1.F, 0, nullptr, 0);
            cmd->setViewport({0, 0, SIZE, SIZE, 0.F, 1.F});
            cmd->endRenderPass();
        }
        cmd->end();
        dev->flushCommands(&cmd, 1);
        dev->getQueue()->submit(&cmd, 1);
        totalNs += cpuNs() - start;
    }
    directNsPerFrame = totalNs / static_cast<double>(state.iterations());
    state.counters["ns_per_frame"] = directNsPerFrame;
}

void BM_ExecuteRenderGraph(benchmark::State &state) {
    Device device;
    const Allocator alloc;
    LayoutGraphData layout(alloc);
    const uint32_t stage = addVertex(RenderStageTag{}, NULL_VERTEX, "Forward", 0, PipelineLayoutData(alloc),
                                     RenderStageData(alloc), layout);
    addVertex(RenderPhaseTag{}, stage, "default", 0, PipelineLayoutData(alloc), RenderPhaseData(alloc), layout);
    test::addNames(layout, {"ox_tex"}, {});
    auto pipeline = std::make_unique<NativePipeline>(alloc, &layout);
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
    pipeline->executeRenderGraph(pipeline->renderGraph); // warm-up: targets, render passes, pools
    pipeline->executeRenderGraph(pipeline->renderGraph);
    size_t heap = 0;
    double totalNs = 0;
    for (auto _ : state) {
        const size_t before = heapAllocations.load(std::memory_order_relaxed);
        const double start = cpuNs();
        pipeline->executeRenderGraph(pipeline->renderGraph);
        totalNs += cpuNs() - start;
        heap += heapAllocations.load(std::memory_order_relaxed) - before;
    }
    const double nsPerFrame = totalNs / static_cast<double>(state.iterations());
    state.counters["ns_per_frame"] = nsPerFrame;
    // The analysis alone (access graph and barriers) over the same graph; the rest of the frame is
    // mounting, descriptor preparation and recording.
    double analysisNs = 0;
    constexpr int ANALYSES = 200;
    for (int i = 0; i < ANALYSES; ++i) {
        const double start = cpuNs();
        FrameGraphDispatcher dispatcher(pipeline->resourceGraph, pipeline->renderGraph, layout, pipeline->scratch(),
                                        Allocator(pipeline->scratch()));
        benchmark::DoNotOptimize(dispatcher.run());
        analysisNs += cpuNs() - start;
    }
    state.counters["analysis_ns_per_frame"] = analysisNs / ANALYSES;
    state.counters["recording_ns_per_frame"] = nsPerFrame - analysisNs / ANALYSES;
    if (directNsPerFrame > 0) state.counters["ratio_to_direct"] = nsPerFrame / directNsPerFrame;
    state.counters["heap_allocations_per_frame"] = static_cast<double>(heap) / static_cast<double>(state.iterations());
    pipeline->destroy();
}

} // namespace

BENCHMARK(BM_DirectFrame);
BENCHMARK(BM_ExecuteRenderGraph);
