// A 100-pass chain through the frame graph (declare, compile, execute, reset; each pass samples the
// previous pass's target, the last renders into an imported texture) against a renderer without a
// graph: the same executables in declaration order, each beginning a render pass whose render pass
// and framebuffer are looked up by description in hash maps. Both on the no-op device; counters give
// CPU ns per pass for each, and the gfx objects the graph made after its first frame.
#include <benchmark/benchmark.h>

#include <ctime>
#include <unordered_map>
#include <vector>

#include "gfx/frame-graph/FrameGraph.h"
#include "gfx/empty/EmptyDevice.h"

namespace {

using namespace ox;
using namespace ox::framegraph;
constexpr int PASSES = 100;

// The hand-written renderer's figure, measured first, so the graph reports its ratio to it.
double baselineNsPerPass = 0;

template <typename T>
T *keep(T *object) {
    object->addRef();
    return object;
}


gfx::TextureInfo targetInfo() {
    gfx::TextureInfo info;
    info.usage = gfx::TextureUsageBit::COLOR_ATTACHMENT | gfx::TextureUsageBit::SAMPLED;
    info.format = gfx::Format::RGBA8;
    info.width = 1280;
    info.height = 720;
    return info;
}

// What every pass records: one look at the texture it samples.
void record(gfx::Texture *sampled) { benchmark::DoNotOptimize(sampled); }

struct Fixture {
    Fixture() {
        gfx::Device::isSupportDetachDeviceThread = false;
        device = new gfx::EmptyDevice();
        device->initialize(gfx::DeviceInfo{});
        output = keep(device->createTexture(targetInfo()));
    }
    ~Fixture() {
        gfx::release(output);
        device->destroy();
        device->release();
        gfx::Device::isSupportDetachDeviceThread = true;
    }
    gfx::Device *device{nullptr};
    gfx::Texture *output{nullptr};
};

// Thread CPU time: the machine may be shared, and waiting for a core is not the code's cost.
double cpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

struct PassData {
    TextureHandle input;
    TextureHandle output;
};

void frame(FrameGraph &graph, gfx::Texture *output, const std::vector<StringHandle> &names) {
    RenderTargetAttachment::Descriptor desc;
    desc.loadOp = gfx::LoadOp::CLEAR;
    TextureHandle previous;
    for (int i = 0; i < PASSES; ++i) {
        graph.addPass<PassData>(
            0, names[i],
            [&](PassNodeBuilder &builder, PassData &data) {
                if (previous.isValid()) data.input = builder.read(previous);
                data.output = builder.write(builder.createResource<Texture>(names[i], targetInfo()), desc);
                previous = data.output;
            },
            [](const PassData &data, const DevicePassResourceTable &table) { record(table.getRead(data.input)); });
    }
    graph.present(previous, output, true);
    graph.compile();
    graph.execute();
    graph.reset();
}

void BM_FrameGraphChain(benchmark::State &state) {
    Fixture fixture;
    FrameGraph graph;
    std::vector<StringHandle> names;
    for (int i = 0; i < PASSES; ++i) names.push_back(FrameGraph::stringToHandle(("pass" + std::to_string(i)).c_str()));
    frame(graph, fixture.output, names);
    const auto pooled = [] {
        return Texture::Allocator::getInstance().objectCount() + RenderPass::Allocator::getInstance().objectCount() +
               Framebuffer::Allocator::getInstance().objectCount();
    };
    const size_t afterFirstFrame = pooled();
    double totalNs = 0;
    for (auto _ : state) {
        const double start = cpuNs();
        frame(graph, fixture.output, names);
        totalNs += cpuNs() - start;
    }
    const double nsPerPass = totalNs / (static_cast<double>(state.iterations()) * PASSES);
    state.counters["ns_per_pass"] = nsPerPass;
    if (baselineNsPerPass > 0) state.counters["ratio_to_hand_written"] = nsPerPass / baselineNsPerPass;
    state.counters["objects_made_in_steady_frames"] = static_cast<double>(pooled() - afterFirstFrame);
}

// The renderer without a graph: two ping-pong targets it owns, render passes and framebuffers
// found per pass by description.
void BM_HandWrittenChain(benchmark::State &state) {
    Fixture fixture;
    gfx::Device *device = fixture.device;
    gfx::Texture *targets[2] = {keep(device->createTexture(targetInfo())), keep(device->createTexture(targetInfo()))};
    std::unordered_map<gfx::RenderPassInfo, gfx::RenderPass *, gfx::Hasher<gfx::RenderPassInfo>> renderPasses;
    std::unordered_map<gfx::FramebufferInfo, gfx::Framebuffer *, gfx::Hasher<gfx::FramebufferInfo>> framebuffers;
    std::vector<gfx::Color> clearColors(1);
    gfx::CommandBuffer *cmdBuff = device->getCommandBuffer();
    const gfx::Rect area{0, 0, 1280, 720};
    const gfx::Viewport viewport{0, 0, 1280, 720, 0.F, 1.F};
    double totalNs = 0;
    for (auto _ : state) {
        const double start = cpuNs();
        for (int i = 0; i < PASSES; ++i) {
            gfx::Texture *target = i == PASSES - 1 ? fixture.output : targets[i % 2];
            gfx::Texture *sampled = i == 0 ? nullptr : targets[(i - 1) % 2];
            gfx::RenderPassInfo renderPassInfo;
            renderPassInfo.colorAttachments.push_back({gfx::Format::RGBA8, gfx::SampleCount::X1, gfx::LoadOp::CLEAR,
                                                       gfx::StoreOp::STORE, device->getGeneralBarrier({})});
            gfx::SubpassInfo subpass;
            subpass.colors.push_back(0);
            renderPassInfo.subpasses.push_back(subpass);
            auto rp = renderPasses.find(renderPassInfo);
            if (rp == renderPasses.end()) rp = renderPasses.emplace(renderPassInfo, keep(device->createRenderPass(renderPassInfo))).first;
            gfx::FramebufferInfo framebufferInfo{rp->second, {target}, nullptr, nullptr};
            auto fb = framebuffers.find(framebufferInfo);
            if (fb == framebuffers.end()) {
                fb = framebuffers.emplace(framebufferInfo, keep(device->createFramebuffer(framebufferInfo))).first;
            }
            cmdBuff->beginRenderPass(rp->second, fb->second, area, clearColors.data(), 1.F, 0, nullptr, 0);
            cmdBuff->setViewport(viewport);
            cmdBuff->setScissor(area);
            record(sampled);
            cmdBuff->endRenderPass();
        }
        totalNs += cpuNs() - start;
    }
    baselineNsPerPass = totalNs / (static_cast<double>(state.iterations()) * PASSES);
    state.counters["ns_per_pass"] = baselineNsPerPass;
    for (auto &entry : framebuffers) gfx::release(entry.second);
    for (auto &entry : renderPasses) gfx::release(entry.second);
    for (gfx::Texture *texture : targets) gfx::release(texture);
}

} // namespace

BENCHMARK(BM_HandWrittenChain);
BENCHMARK(BM_FrameGraphChain);
