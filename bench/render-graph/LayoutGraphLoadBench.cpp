// Loading the layout-graph blob scaled to 100 vertices, 1,000 names and 200 effects, against a
// plain loop that reads the same bytes, item by item, into a std::vector<double> and std::strings
// with the same checks (each number in bounds, each integer finite and in range, each string
// length within the bytes left). Both timed by the steady clock, interleaved in every iteration; the
// load reports its ratio to the plain loop and the heap allocations one load makes (counted once,
// before the timing). Also the program library's addEffect per program and a cached
// getProgramVariant.
#include <benchmark/benchmark.h>

#include <boost/container/pmr/global_resource.hpp>
#include <boost/container/pmr/unsynchronized_pool_resource.hpp>

#include <cstring>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "UnlitShaderFixture.h"
#include "core/assets/EffectAsset.h"
#include "gfx/empty/EmptyDevice.h"
#include "shading/layouts/GlobalDSManager.h"
#include "renderer/pipeline/render-graph/records/LayoutGraphSerialization.h"
#include "renderer/pipeline/render-graph/NativeProgramLibrary.h"
#include "support/HeapCount.h"

namespace {

using namespace ox;
using namespace ox::render;

double nowNs() {
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string scaledBlob() {
    std::ifstream in(OX_SCALED_LAYOUT_BLOB, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The order of numbers and strings in the blob, taken from one load.
class PlanRecorder final : public InputArchive {
public:
    explicit PlanRecorder(InputArchive &inner) : _inner(inner) {}
    bool readBool() override { return _inner.readBool(); }
    double readNumber() override {
        plan.push_back(false);
        return _inner.readNumber();
    }
    std::string_view readString() override {
        plan.push_back(true);
        return _inner.readString();
    }
    pmr::memory_resource *scratch() const override { return _inner.scratch(); }
    size_t remaining() const override { return _inner.remaining(); }

    std::vector<bool> plan; // true: a string
private:
    InputArchive &_inner;
};

// The baseline: the same bytes into plain containers, with the same checks.
size_t readPlain(const std::string &bytes, const std::vector<bool> &plan, std::vector<double> &numbers,
                 std::vector<std::string> &strings) {
    numbers.clear();
    strings.clear();
    size_t at = 0;
    const auto number = [&] {
        if (bytes.size() - at < 8) throw std::runtime_error("short");
        double x = 0;
        std::memcpy(&x, bytes.data() + at, 8);
        at += 8;
        if (!(x > -1.0 && x < 9223372036854775808.0)) throw std::runtime_error("range");
        return x;
    };
    for (const bool isString : plan) {
        if (isString) {
            const auto length = static_cast<size_t>(number());
            if (length > bytes.size() - at) throw std::runtime_error("long");
            strings.emplace_back(bytes.data() + at, length);
            at += length;
        } else {
            numbers.push_back(number());
        }
    }
    return numbers.size() + strings.size();
}

// range(0): 0 draws the graph from the default (heap) resource, 1 from a pool resource of its own.
void BM_LayoutGraphLoad(benchmark::State &state) {
    const bool pooled = state.range(0) != 0;
    const auto bytes = scaledBlob();
    std::vector<bool> plan;
    {
        LayoutGraphData g{Allocator()};
        BinaryInputArchive archive(bytes.data(), bytes.size(), pmr::get_default_resource());
        PlanRecorder recorder(archive);
        load(recorder, g);
        plan = std::move(recorder.plan);
        state.counters["vertices"] = g.numVertices();
        state.counters["names"] = static_cast<double>(g.localIDNames.size());
        state.counters["effects"] = static_cast<double>(g.effects.size());
    }
    {
        auto pool = std::make_unique<pmr::unsynchronized_pool_resource>();
        LayoutGraphData g{pooled ? Allocator(pool.get()) : Allocator()};
        const size_t before = test::heapAllocations();
        BinaryInputArchive archive(bytes.data(), bytes.size(), pmr::get_default_resource());
        load(archive, g);
        state.counters["heap_allocations"] = static_cast<double>(test::heapAllocations() - before);
    }
    std::vector<double> numbers;
    std::vector<std::string> strings;
    double plainNs = 0;
    double loadNs = 0;
    test::heapCounting = false; // the counter's locked add would weigh on the load alone
    for (auto _ : state) {
        auto begin = nowNs();
        benchmark::DoNotOptimize(readPlain(bytes, plan, numbers, strings));
        plainNs += nowNs() - begin;
        // The graph is freed outside the timing, as the plain loop keeps its containers.
        auto pool = std::make_unique<pmr::unsynchronized_pool_resource>();
        auto g = std::make_unique<LayoutGraphData>(pooled ? Allocator(pool.get()) : Allocator());
        begin = nowNs();
        {
            BinaryInputArchive archive(bytes.data(), bytes.size(), pmr::get_default_resource());
            load(archive, *g);
            benchmark::DoNotOptimize(g->vertices.data());
        }
        loadNs += nowNs() - begin;
        g.reset();
        pool.reset();
    }
    test::heapCounting = true;
    const auto n = static_cast<double>(state.iterations());
    state.counters["plain_us"] = plainNs / n / 1e3;
    state.counters["load_us"] = loadNs / n / 1e3;
    state.counters["ratio"] = loadNs / plainNs;
}
BENCHMARK(BM_LayoutGraphLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

struct Library {
    Library() {
        gfx::Device::isSupportDetachDeviceThread = false;
        device = new gfx::EmptyDevice();
        device->initialize(gfx::DeviceInfo{});
        pipeline::GlobalDSManager::setDescriptorSetLayout();
    }
    ~Library() {
        device->destroy();
        device->release();
        gfx::Device::isSupportDetachDeviceThread = true;
    }
    std::unique_ptr<NativeProgramLibrary> make(const std::string &bytes) const {
        auto library = std::make_unique<NativeProgramLibrary>(Allocator());
        BinaryInputArchive archive(bytes.data(), bytes.size(), pmr::get_default_resource());
        load(archive, library->layoutGraph);
        library->init(device);
        return library;
    }
    gfx::Device *device{nullptr};
};

constexpr int PROGRAMS = 50;

void BM_AddEffectPerProgram(benchmark::State &state) {
    Library env;
    const auto bytes = scaledBlob();
    EffectAsset effect;
    effect.setName("bench");
    ITechniqueInfo technique;
    for (int i = 0; i < PROGRAMS; ++i) {
        effect.shaders.push_back(unlitShader("program" + std::to_string(i)));
        IPassInfoFull pass;
        pass.program = effect.shaders.back().name;
        technique.passes.push_back(pass);
    }
    effect.techniques.push_back(technique);
    double ns = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto library = env.make(bytes);
        state.ResumeTiming();
        const auto begin = nowNs();
        library->addEffect(&effect);
        ns += nowNs() - begin;
        state.PauseTiming();
        library.reset();
        state.ResumeTiming();
    }
    state.counters["us_per_program"] = ns / static_cast<double>(state.iterations()) / PROGRAMS / 1e3;
}
BENCHMARK(BM_AddEffectPerProgram)->Unit(benchmark::kMillisecond);

void BM_CachedProgramVariant(benchmark::State &state) {
    Library env;
    auto library = env.make(scaledBlob());
    EffectAsset effect;
    effect.setName("bench");
    effect.shaders.push_back(unlitShader("program"));
    ITechniqueInfo technique;
    technique.passes.emplace_back().program = "program";
    effect.techniques.push_back(technique);
    library->addEffect(&effect);
    const uint32_t phase = library->layoutGraph.pathIndex.find(std::string_view("/default/default"))->second;
    MacroRecord defines{{"USE_TEXTURE", true}};
    if (library->getProgramVariant(env.device, phase, "program", defines) == nullptr) {
        state.SkipWithError("no variant");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(library->getProgramVariant(env.device, phase, "program", defines));
    }
}
BENCHMARK(BM_CachedProgramVariant);

} // namespace

BENCHMARK_MAIN();
