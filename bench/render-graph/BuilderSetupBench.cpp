// One frame's setup through the builders script uses (10 passes with 3 queues of 3 scenes each,
// 20 value setters per vertex, every builder made and freed) against the same graph inserted
// directly with the graph's insertion and the value writers. Thread CPU time per frame for both;
// the builders report their ratio to the direct build. The graph lives in a pool emptied at the
// start of each frame, as the pipeline's does: both report the graph's allocations per frame and
// the blocks the pool took from the heap per frame.
#include <benchmark/benchmark.h>

#include <boost/container/pmr/global_resource.hpp>
#include <boost/container/pmr/memory_resource.hpp>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <boost/container/pmr/unsynchronized_pool_resource.hpp>

#include "CountingResource.h"
#include "math/Mat4.h"
#include "math/Vec4.h"
#include "renderer/pipeline/render-graph/NativePasses.h"
#include "renderer/pipeline/render-graph/execution/RecyclingResource.h"
#include "renderer/pipeline/render-graph/records/RenderDataWriters.h"
#include "renderer/pipeline/render-graph/records/RenderGraph.h"
#include "scene/Camera.h"

namespace {

using namespace ox;
using namespace ox::render;

constexpr int PASSES = 10;
constexpr int QUEUES = 3;
constexpr int SCENES = 3;
constexpr int SETTERS = 20; // per vertex: 12 vec4, 4 floats, 4 matrices

double directNsPerFrame = 0;

double cpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

// The layout both builds resolve names in: the pass stage with its phase, and the uniforms.
struct Frame {
    test::CountingResource heap{boost::container::pmr::new_delete_resource()};
    RecyclingResource kept{&heap};
    boost::container::pmr::unsynchronized_pool_resource pool{&kept};
    test::CountingResource resource{&pool}; // what the graph asks for
    Allocator alloc{&resource};
    Allocator layoutAlloc;
    LayoutGraphData layout{layoutAlloc};
    RenderGraph graph{alloc};
    std::vector<std::string> names;
    IntrusivePtr<scene::Camera> camera{new scene::Camera(nullptr)};

    Frame() {
        const uint32_t stage = addVertex(RenderStageTag{}, NULL_VERTEX, "forward", 0, PipelineLayoutData(layoutAlloc),
                                         RenderStageData(layoutAlloc), layout);
        addVertex(RenderPhaseTag{}, stage, "default", 0, PipelineLayoutData(layoutAlloc), RenderPhaseData(layoutAlloc),
                  layout);
        for (int i = 0; i < SETTERS; ++i) {
            names.push_back("ox_uniform_value_" + std::to_string(i));
            layout.uniformIndex.emplace(PmrString(names.back().c_str(), layoutAlloc),
                                        NameLocalID{static_cast<uint32_t>(i)});
        }
    }

    // The same 20 values, through whatever writes them.
    template <class Vec4Fn, class FloatFn, class Mat4Fn>
    void values(Vec4Fn &&vec4, FloatFn &&f, Mat4Fn &&mat4) const {
        const Vec4 v(1, 2, 3, 4);
        const Mat4 m;
        for (int i = 0; i < SETTERS; ++i) {
            if (i % 5 == 4) {
                mat4(names[i], m);
            } else if (i % 5 == 3) {
                f(names[i], v.x);
            } else {
                vec4(names[i], v);
            }
        }
    }
    void setAll(Setter &setter) const {
        values([&](const std::string &n, const Vec4 &v) { setter.setVec4(n, v); },
               [&](const std::string &n, float x) { setter.setFloat(n, x); },
               [&](const std::string &n, const Mat4 &m) { setter.setMat4(n, m); });
    }
    void writeAll(uint32_t vertex) {
        RenderData &d = graph.data[vertex];
        values([&](const std::string &n, const Vec4 &v) { setVec4Impl(d, layout, n, v); },
               [&](const std::string &n, float x) { setFloatImpl(d, layout, n, x); },
               [&](const std::string &n, const Mat4 &m) { setMat4Impl(d, layout, n, m); });
    }
};

template <class Build>
void runFrames(benchmark::State &state, Frame &frame, Build &&build, double &nsPerFrame) {
    double totalNs = 0;
    size_t allocations = 0;
    size_t heapAllocations = 0;
    for (auto _ : state) {
        const size_t before = frame.resource.allocations;
        const size_t heapBefore = frame.heap.allocations;
        const double start = cpuNs();
        frame.graph = RenderGraph(frame.alloc); // the frame's setup begins
        frame.pool.release();
        build();
        benchmark::DoNotOptimize(frame.graph.vertices.data());
        totalNs += cpuNs() - start;
        allocations += frame.resource.allocations - before;
        heapAllocations += frame.heap.allocations - heapBefore;
    }
    const auto frames = static_cast<double>(state.iterations());
    nsPerFrame = totalNs / frames;
    state.counters["ns_per_frame"] = nsPerFrame;
    state.counters["graph_allocations_per_frame"] = static_cast<double>(allocations) / frames;
    // The first frame fills the pool; the rest take nothing from the heap when they match it.
    state.counters["heap_allocations_per_frame"] = static_cast<double>(heapAllocations) / frames;
}

void BM_DirectInsertion(benchmark::State &state) {
    Frame frame;
    RenderGraph &g = frame.graph;
    runFrames(state, frame, [&] {
        for (int p = 0; p < PASSES; ++p) {
            RasterPass payload(frame.alloc);
            payload.width = payload.height = 256;
            const uint32_t pass = addVertex(RasterPassTag{}, "forward", "forward", g, NULL_VERTEX, std::move(payload));
            g.sortedVertices.push_back(pass);
            frame.writeAll(pass);
            for (int q = 0; q < QUEUES; ++q) {
                const uint32_t queue = addVertex(QueueTag{}, "default", "default", g, pass, QueueHint::NONE, 1U,
                                                 NULL_VERTEX);
                g.sortedVertices.push_back(queue);
                frame.writeAll(queue);
                for (int s = 0; s < SCENES; ++s) {
                    const uint32_t scene = addVertex(SceneTag{}, "Scene", "", g, queue, nullptr, frame.camera.get(),
                                                     SceneFlags::NON_BUILTIN, LightInfo{}, CullingFlags::CAMERA_FRUSTUM,
                                                     nullptr);
                    g.sortedVertices.push_back(scene);
                    frame.writeAll(scene);
                }
            }
        }
    }, directNsPerFrame);
}

void BM_Builders(benchmark::State &state) {
    Frame frame;
    const PassSite site{nullptr, &frame.graph, &frame.layout};
    double nsPerFrame = 0;
    runFrames(state, frame, [&] {
        for (int p = 0; p < PASSES; ++p) {
            std::unique_ptr<RenderPassBuilder> pass(addRenderPass(site, 256, 256, "forward"));
            frame.setAll(*pass);
            for (int q = 0; q < QUEUES; ++q) {
                std::unique_ptr<RenderQueueBuilder> queue(pass->addQueue());
                frame.setAll(*queue);
                for (int s = 0; s < SCENES; ++s) {
                    std::unique_ptr<SceneBuilder> scene(queue->addScene(frame.camera.get(), SceneFlags::NON_BUILTIN));
                    frame.setAll(*scene);
                }
            }
        }
    }, nsPerFrame);
    if (directNsPerFrame > 0) state.counters["ratio_to_direct"] = nsPerFrame / directNsPerFrame;
}

} // namespace

BENCHMARK(BM_DirectInsertion);
BENCHMARK(BM_Builders);
