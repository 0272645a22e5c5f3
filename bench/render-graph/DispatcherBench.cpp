// A frame's 100-pass chain over 50 resources (each pass reads the resource the previous pass wrote
// and writes the next one), built and analysed: the render graph and the dispatcher's access graph
// and barriers, against the frame graph's declare-and-compile of the same chain.
#include <benchmark/benchmark.h>

#include <boost/container/pmr/monotonic_buffer_resource.hpp>

#include <ctime>
#include <string>
#include <vector>

#include "CountingResource.h"
#include "gfx/frame-graph/FrameGraph.h"
#include "gfx/empty/EmptyDevice.h"
#include "renderer/pipeline/render-graph/analysis/FrameGraphDispatcher.h"
#include "renderer/pipeline/render-graph/records/LayoutGraphData.h"
#include "renderer/pipeline/render-graph/records/RenderGraph.h"
#include "renderer/pipeline/render-graph/records/ResourceGraph.h"

namespace {

using namespace ox;
constexpr int PASSES = 100;
constexpr int RESOURCES = 50;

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

// The frame graph's side: declare the chain and compile it, as a classic pipeline does each frame.
class FrameGraphChain {
public:
    explicit FrameGraphChain(gfx::Device *device) : _output(device->createTexture(targetInfo())) {
        using framegraph::FrameGraph;
        _output->addRef();
        // The frame graph's transient resources are versioned per write, so each pass gets a name.
        for (int i = 0; i < PASSES; ++i) {
            _names.push_back(FrameGraph::stringToHandle(("res" + std::to_string(i)).c_str()));
            _passNames.push_back(FrameGraph::stringToHandle(("pass" + std::to_string(i)).c_str()));
        }
    }
    ~FrameGraphChain() { _output->release(); }
    FrameGraphChain(const FrameGraphChain &) = delete;
    FrameGraphChain &operator=(const FrameGraphChain &) = delete;

    void frame() {
        using namespace ox::framegraph;
        RenderTargetAttachment::Descriptor desc;
        desc.loadOp = gfx::LoadOp::CLEAR;
        TextureHandle previous;
        for (int i = 0; i < PASSES; ++i) {
            _graph.addPass<PassData>(
                0, _passNames[i],
                [&](PassNodeBuilder &builder, PassData &data) {
                    if (previous.isValid()) data.input = builder.read(previous);
                    data.output = builder.write(builder.createResource<Texture>(_names[i], targetInfo()), desc);
                    previous = data.output;
                },
                [](const PassData &, const DevicePassResourceTable &) {});
        }
        _graph.present(previous, _output, true);
        _graph.compile();
        _graph.reset();
    }

private:
    framegraph::FrameGraph _graph;
    gfx::Texture *_output;
    std::vector<ox::StringHandle> _names;
    std::vector<ox::StringHandle> _passNames;
};

// The dispatcher's side: build the same chain as a render graph (its resources persist, as the
// pipeline's do) and analyse it, everything of the frame on an arena released after it.
class DispatcherChain {
public:
    DispatcherChain() {
        using namespace ox::render;
        for (int i = 0; i < RESOURCES; ++i) {
            ResourceDesc desc;
            desc.dimension = ResourceDimension::TEXTURE2D;
            desc.width = 1280;
            desc.height = 720;
            desc.depthOrArraySize = 1;
            desc.mipLevels = 1;
            desc.format = gfx::Format::RGBA8;
            desc.flags = ResourceFlags::SAMPLED | ResourceFlags::STORAGE;
            _names.push_back("res" + std::to_string(i));
            addVertex(ManagedTextureTag{}, _names.back(), desc, {}, {}, ManagedTexture{}, _resources, NULL_VERTEX);
        }
    }

    void frame() {
        using namespace ox::render;
        {
            const Allocator alloc(&_arena);
            RenderGraph graph(alloc);
            for (int i = 0; i < PASSES; ++i) {
                ComputePass pass(alloc);
                const auto view = [&](int r, AccessType type) {
                    const std::string &name = _names[static_cast<size_t>(r % RESOURCES)];
                    pass.computeViews[PmrString(name.c_str(), alloc)].emplace_back(
                        name, type, 0U, gfx::ClearFlagBit::NONE, ClearValueType::NONE, ClearValue{},
                        gfx::ShaderStageFlagBit::COMPUTE);
                };
                if (i > 0) view(i - 1, AccessType::READ);
                view(i, AccessType::WRITE);
                graph.sortedVertices.push_back(addVertex(ComputePassTag{}, "pass", "", graph, NULL_VERTEX, std::move(pass)));
            }
            FrameGraphDispatcher dispatcher(_resources, graph, _layout, &_arena, alloc);
            benchmark::DoNotOptimize(dispatcher.run());
        }
        _arena.release();
    }
    size_t heapBlocks() const { return _upstream.allocations; }

private:
    const ox::render::Allocator _alloc;
    ox::render::ResourceGraph _resources{_alloc};
    ox::render::LayoutGraphData _layout{_alloc};
    std::vector<std::string> _names;
    ox::render::test::CountingResource _upstream{boost::container::pmr::new_delete_resource()};
    std::vector<char> _block = std::vector<char>(4 << 20);
    boost::container::pmr::monotonic_buffer_resource _arena{_block.data(), _block.size(), &_upstream};
};

// Both sides in turn within each iteration, timed alike (thread CPU time around one whole frame),
// so that load and clock changes hit both. Counters: CPU ns per pass of each, their ratio, and the
// heap blocks a steady dispatcher frame took beyond its arena's block.
void BM_DispatcherAgainstFrameGraph(benchmark::State &state) {
    Device device;
    FrameGraphChain frameGraph(device.device);
    DispatcherChain dispatcher;
    frameGraph.frame(); // warm-up: the device's caches, the frame graph's pools, the arena's block
    dispatcher.frame();
    const size_t warm = dispatcher.heapBlocks();
    double frameGraphNs = 0;
    double dispatcherNs = 0;
    for (auto _ : state) {
        double start = cpuNs();
        frameGraph.frame();
        frameGraphNs += cpuNs() - start;
        start = cpuNs();
        dispatcher.frame();
        dispatcherNs += cpuNs() - start;
    }
    const double passes = static_cast<double>(state.iterations()) * PASSES;
    state.counters["frame_graph_ns_per_pass"] = frameGraphNs / passes;
    state.counters["dispatcher_ns_per_pass"] = dispatcherNs / passes;
    state.counters["ratio_to_frame_graph"] = dispatcherNs / frameGraphNs;
    state.counters["heap_blocks_per_frame"] =
        static_cast<double>(dispatcher.heapBlocks() - warm) / static_cast<double>(state.iterations());
}

} // namespace

BENCHMARK(BM_DispatcherAgainstFrameGraph);
