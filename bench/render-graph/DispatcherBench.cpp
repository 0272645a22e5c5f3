// A frame's analysis of a 100-pass chain over 50 resources (each pass reads the resource the
// previous pass wrote and writes the next one): the dispatcher's access graph and barriers,
// against the frame graph's declare-and-compile of the same chain, measured first in the same run.
// Counters: CPU ns per pass for each, the ratio, and the heap allocations of a steady frame
// the arena had to take from the heap beyond its block.
#include <benchmark/benchmark.h>

#include <boost/container/pmr/monotonic_buffer_resource.hpp>

#include <ctime>
#include <string>
#include <vector>

#include "CountingResource.h"
#include "renderer/frame-graph/FrameGraph.h"
#include "renderer/gfx-empty/EmptyDevice.h"
#include "renderer/pipeline/render-graph/analysis/FrameGraphDispatcher.h"
#include "renderer/pipeline/render-graph/records/LayoutGraphData.h"
#include "renderer/pipeline/render-graph/records/RenderGraph.h"
#include "renderer/pipeline/render-graph/records/ResourceGraph.h"

namespace {

using namespace ox;
constexpr int PASSES = 100;
constexpr int RESOURCES = 50;

double baselineNsPerPass = 0;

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

gfx::TextureInfo targetInfo() {
    gfx::TextureInfo info;
    info.usage = gfx::TextureUsageBit::COLOR_ATTACHMENT | gfx::TextureUsageBit::SAMPLED;
    info.format = gfx::Format::RGBA8;
    info.width = 1280;
    info.height = 720;
    return info;
}

struct PassData {
    framegraph::TextureHandle input;
    framegraph::TextureHandle output;
};

void BM_FrameGraphCompileChain(benchmark::State &state) {
    using namespace ox::framegraph;
    Device device;
    FrameGraph graph;
    std::vector<StringHandle> names;
    // The frame graph's transient resources are versioned per write, so each pass gets a name.
    for (int i = 0; i < PASSES; ++i) names.push_back(FrameGraph::stringToHandle(("res" + std::to_string(i)).c_str()));
    gfx::Texture *output = device.device->createTexture(targetInfo());
    output->addRef();
    std::vector<StringHandle> passNames;
    for (int i = 0; i < PASSES; ++i) passNames.push_back(FrameGraph::stringToHandle(("pass" + std::to_string(i)).c_str()));
    double totalNs = 0;
    for (auto _ : state) {
        const double start = cpuNs();
        RenderTargetAttachment::Descriptor desc;
        desc.loadOp = gfx::LoadOp::CLEAR;
        TextureHandle previous;
        for (int i = 0; i < PASSES; ++i) {
            graph.addPass<PassData>(
                0, passNames[i],
                [&](PassNodeBuilder &builder, PassData &data) {
                    if (previous.isValid()) data.input = builder.read(previous);
                    data.output = builder.write(builder.createResource<Texture>(names[i], targetInfo()), desc);
                    previous = data.output;
                },
                [](const PassData &, const DevicePassResourceTable &) {});
        }
        graph.present(previous, output, true);
        graph.compile();
        graph.reset();
        totalNs += cpuNs() - start;
    }
    output->release();
    baselineNsPerPass = totalNs / (static_cast<double>(state.iterations()) * PASSES);
    state.counters["ns_per_pass"] = baselineNsPerPass;
}

void BM_DispatcherRunChain(benchmark::State &state) {
    using namespace ox::render;
    Device device;
    const Allocator alloc;
    ResourceGraph resources(alloc);
    RenderGraph graph(alloc);
    LayoutGraphData layout(alloc);
    for (int i = 0; i < RESOURCES; ++i) {
        ResourceDesc desc;
        desc.dimension = ResourceDimension::TEXTURE2D;
        desc.width = 1280;
        desc.height = 720;
        desc.depthOrArraySize = 1;
        desc.mipLevels = 1;
        desc.format = gfx::Format::RGBA8;
        desc.flags = ResourceFlags::SAMPLED | ResourceFlags::STORAGE;
        addVertex(ManagedTextureTag{}, "res" + std::to_string(i), desc, {}, {}, ManagedTexture{}, resources, NULL_VERTEX);
    }
    for (int i = 0; i < PASSES; ++i) {
        ComputePass pass(alloc);
        auto view = [&](int r, AccessType type) {
            const auto name = "res" + std::to_string(r % RESOURCES);
            pass.computeViews[PmrString(name.c_str(), alloc)].emplace_back(
                name, type, 0U, gfx::ClearFlagBit::NONE, ClearValueType::NONE, ClearValue{},
                gfx::ShaderStageFlagBit::COMPUTE);
        };
        if (i > 0) view(i - 1, AccessType::READ);
        view(i, AccessType::WRITE);
        graph.sortedVertices.push_back(addVertex(ComputePassTag{}, "pass", "", graph, NULL_VERTEX, std::move(pass)));
    }

    ox::render::test::CountingResource upstream(boost::container::pmr::new_delete_resource());
    std::vector<char> block(4 << 20);
    boost::container::pmr::monotonic_buffer_resource arena(block.data(), block.size(), &upstream);
    auto frame = [&] {
        {
            FrameGraphDispatcher dispatcher(resources, graph, layout, &arena, Allocator(&arena));
            benchmark::DoNotOptimize(dispatcher.run());
        }
        arena.release();
    };
    frame(); // warm-up: the device's barrier cache and the arena's first block
    const size_t warm = upstream.allocations;
    double totalNs = 0;
    for (auto _ : state) {
        const double start = cpuNs();
        frame();
        totalNs += cpuNs() - start;
    }
    const double nsPerPass = totalNs / (static_cast<double>(state.iterations()) * PASSES);
    state.counters["ns_per_pass"] = nsPerPass;
    if (baselineNsPerPass > 0) state.counters["ratio_to_frame_graph"] = nsPerPass / baselineNsPerPass;
    state.counters["heap_blocks_per_frame"] =
        static_cast<double>(upstream.allocations - warm) / static_cast<double>(state.iterations());
}

} // namespace

BENCHMARK(BM_FrameGraphCompileChain);
BENCHMARK(BM_DispatcherRunChain);
