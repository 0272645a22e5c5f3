// One frame's setup of a render graph built natively (the per-frame clear, 10 passes with 3 queues
// of 3 scenes each, about 20 value setters per vertex through the builders' setter handle) against
// a plain build of the same vertices: a std::vector of structs with the values in a
// std::unordered_map by name. Both measured in thread CPU time; the graph reports its ratio to the
// plain build and how many allocations its memory resource served per frame.
#include <benchmark/benchmark.h>

#include <boost/container/pmr/global_resource.hpp>
#include <boost/container/pmr/memory_resource.hpp>

#include <cstring>
#include <ctime>
#include <string>
#include <unordered_map>
#include <vector>

#include "math/Mat4.h"
#include "math/Vec4.h"
#include "renderer/pipeline/render-graph/records/LayoutGraphData.h"
#include "renderer/pipeline/render-graph/NativeSetter.h"
#include "renderer/pipeline/render-graph/records/RenderGraph.h"

namespace {

using namespace ox;
using namespace ox::render;

constexpr int PASSES = 10;
constexpr int QUEUES = 3;
constexpr int SCENES = 3;
constexpr int VERTICES = PASSES * (1 + QUEUES * (1 + SCENES));
constexpr int SETTERS = 20; // per vertex: 12 vec4, 4 floats, 4 matrices

double baselineNsPerFrame = 0;

double cpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

std::vector<std::string> uniformNames() {
    std::vector<std::string> names;
    for (int i = 0; i < SETTERS; ++i) names.push_back("ox_uniform_value_" + std::to_string(i));
    return names;
}

// Counts what the graph's storage asks of the global heap.
class CountingResource final : public boost::container::pmr::memory_resource {
public:
    size_t allocations{0};

private:
    void *do_allocate(size_t bytes, size_t alignment) override {
        ++allocations;
        return boost::container::pmr::new_delete_resource()->allocate(bytes, alignment);
    }
    void do_deallocate(void *p, size_t bytes, size_t alignment) override {
        boost::container::pmr::new_delete_resource()->deallocate(p, bytes, alignment);
    }
    bool do_is_equal(const memory_resource &other) const noexcept override { return this == &other; }
};

template <class Write>
void setValues(const std::vector<std::string> &names, Write &&write) {
    const Vec4 v(1, 2, 3, 4);
    Mat4 m;
    for (int i = 0; i < SETTERS; ++i) write(i, names[i], v, m);
}

void BM_PlainStructBuild(benchmark::State &state) {
    struct Vertex {
        std::string name;
        uint32_t kind{0};
        uint32_t parent{0xFFFFFFFF};
        std::vector<uint32_t> children;
        std::unordered_map<std::string, std::vector<uint8_t>> values;
    };
    const auto names = uniformNames();
    auto setAll = [&](Vertex &vertex) {
        setValues(names, [&](int i, const std::string &name, const Vec4 &v, const Mat4 &m) {
            auto &bytes = vertex.values[name];
            if (i % 5 == 4) {
                bytes.resize(sizeof(m.m));
                std::memcpy(bytes.data(), m.m, sizeof(m.m));
            } else if (i % 5 == 3) {
                const float f = v.x;
                bytes.resize(sizeof(f));
                std::memcpy(bytes.data(), &f, sizeof(f));
            } else {
                bytes.resize(16);
                std::memcpy(bytes.data(), &v.x, 16);
            }
        });
    };
    double totalNs = 0;
    for (auto _ : state) {
        const double start = cpuNs();
        std::vector<Vertex> graph; // a fresh frame, as the native setup starts from an empty graph
        auto add = [&](const char *name, uint32_t kind, uint32_t parent) {
            const auto id = static_cast<uint32_t>(graph.size());
            graph.push_back(Vertex{name, kind, parent, {}, {}});
            if (parent != 0xFFFFFFFF) graph[parent].children.push_back(id);
            setAll(graph.back());
            return id;
        };
        for (int p = 0; p < PASSES; ++p) {
            const uint32_t pass = add("forward-pass", 1, 0xFFFFFFFF);
            for (int q = 0; q < QUEUES; ++q) {
                const uint32_t queue = add("default", 9, pass);
                for (int s = 0; s < SCENES; ++s) add("Scene", 10, queue);
            }
        }
        benchmark::DoNotOptimize(graph.data());
        totalNs += cpuNs() - start;
    }
    baselineNsPerFrame = totalNs / static_cast<double>(state.iterations());
    state.counters["ns_per_frame"] = baselineNsPerFrame;
}

void BM_NativeGraphSetup(benchmark::State &state) {
    const auto names = uniformNames();
    CountingResource resource;
    const Allocator alloc(&resource);
    LayoutGraphData layout(alloc);
    for (int i = 0; i < SETTERS; ++i) {
        layout.uniformIndex.emplace(PmrString(names[i].c_str(), alloc), NameLocalID{static_cast<uint32_t>(i)});
    }
    RenderGraph graph(alloc);
    auto setAll = [&](uint32_t vertex) {
        NativeSetterFor<Setter> setter(nullptr, &graph, vertex, &layout, 0U);
        setValues(names, [&](int i, const std::string &name, const Vec4 &v, const Mat4 &m) {
            if (i % 5 == 4) {
                setter.setMat4(name, m);
            } else if (i % 5 == 3) {
                setter.setFloat(name, v.x);
            } else {
                setter.setVec4(name, v);
            }
        });
    };
    double totalNs = 0;
    size_t allocations = 0;
    for (auto _ : state) {
        const size_t before = resource.allocations;
        const double start = cpuNs();
        graph = RenderGraph(alloc); // the frame's setup begins
        for (int p = 0; p < PASSES; ++p) {
            const uint32_t pass = addVertex(RasterPassTag{}, "forward-pass", "default", graph, NULL_VERTEX, RasterPass(alloc));
            graph.sortedVertices.push_back(pass);
            setAll(pass);
            for (int q = 0; q < QUEUES; ++q) {
                const uint32_t queue = addVertex(QueueTag{}, "default", "default", graph, pass, QueueHint::NONE, 1U, 0U);
                graph.sortedVertices.push_back(queue);
                setAll(queue);
                for (int s = 0; s < SCENES; ++s) {
                    const uint32_t scene = addVertex(SceneTag{}, "Scene", "", graph, queue);
                    graph.sortedVertices.push_back(scene);
                    setAll(scene);
                }
            }
        }
        benchmark::DoNotOptimize(graph.vertices.data());
        totalNs += cpuNs() - start;
        allocations += resource.allocations - before;
    }
    const double nsPerFrame = totalNs / static_cast<double>(state.iterations());
    state.counters["ns_per_frame"] = nsPerFrame;
    state.counters["allocations_per_frame"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.counters["vertices"] = VERTICES;
    if (baselineNsPerFrame > 0) state.counters["ratio_to_plain_structs"] = nsPerFrame / baselineNsPerFrame;
}

} // namespace

BENCHMARK(BM_PlainStructBuild);
BENCHMARK(BM_NativeGraphSetup);
