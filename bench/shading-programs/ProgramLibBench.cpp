// Looking up a built shader variant through the program library (pipeline macro merge, variant
// key, cache lookup) against a plain std::unordered_map::find on the same precomputed key; and
// the cost of building variants on the no-op device.
#include <benchmark/benchmark.h>

#include <unordered_map>

#include "base/Log.h"
#include "shading/programs/ProgramLib.h"
#include "gfx/empty/EmptyDevice.h"
#include "shading/layouts/Define.h"
#include "gfx/support/TestPipelineRuntime.h"

namespace {

using namespace ox;

IShaderInfo program(int defines) {
    IShaderInfo s;
    s.name = "bench-" + std::to_string(defines);
    s.hash = 5000 + static_cast<uint32_t>(defines);
    s.glsl4 = {"void main() {}\n", "void main() {}\n", std::nullopt};
    for (int i = 0; i < defines; ++i) {
        IDefineInfo d;
        d.name = "DEFINE_" + std::to_string(i);
        if (i % 5 == 4) {
            d.type = "number";
            d.range = std::vector<int32_t>{0, 3};
        } else {
            d.type = "boolean";
        }
        s.defines.push_back(d);
    }
    return s;
}

MacroRecord recordFor(int defines) {
    MacroRecord r;
    for (int i = 0; i < defines; ++i) {
        r["DEFINE_" + std::to_string(i)] = i % 5 == 4 ? MacroValue{int32_t{2}} : MacroValue{i % 2 == 0};
    }
    return r;
}

struct Fixture {
    Fixture() {
        gfx::Device::isSupportDetachDeviceThread = false;
        Log::slogLevel = static_cast<int32_t>(LogLevel::WARN); // shader builds log at info level
        device.initialize(gfx::DeviceInfo{});
        pipeline::GlobalDSManager::setDescriptorSetLayout();
        runtime.device = &device;
        runtime.macros = {{"OX_USE_HDR", true}};
    }
    ~Fixture() {
        lib.reset();
        device.destroy();
    }
    gfx::EmptyDevice device;
    test::TestPipelineRuntime runtime;
    std::unique_ptr<ProgramLib> lib = std::make_unique<ProgramLib>();
};

// A library holding one program of n defines and the define set both lookups use.
struct Lookup : Fixture {
    explicit Lookup(int n) : shader(program(n)), defines(recordFor(n)) {
        lib->define(shader);
        lib->getGFXShader(&device, shader.name, defines, &runtime);
    }
    IShaderInfo shader;
    MacroRecord defines;
};

void BM_GetGFXShader(benchmark::State &state) {
    Lookup f(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.lib->getGFXShader(&f.device, f.shader.name, f.defines, &f.runtime));
    }
    state.SetLabel(f.lib->getTemplate(f.shader.name)->uber ? "uber" : "bits");
}

// The same look-up with the variant key the caller computed once for its define set.
void BM_GetGFXShaderWithKey(benchmark::State &state) {
    Lookup f(static_cast<int>(state.range(0)));
    std::string key = f.lib->getKey(f.shader.name, f.defines);
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.lib->getGFXShader(&f.device, f.shader.name, f.defines, &f.runtime, &key));
    }
}

void BM_BaselineMapFind(benchmark::State &state) {
    Lookup f(static_cast<int>(state.range(0)));
    const std::string key = f.lib->getKey(f.shader.name, f.defines);
    std::unordered_map<std::string, gfx::Shader *> cache{{key, nullptr}};
    for (auto _ : state) benchmark::DoNotOptimize(cache.find(key));
}

// Every variant of a 4 x 3 x 2 define space, built from scratch each iteration.
void BM_BuildVariants(benchmark::State &state) {
    const bool all = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto f = std::make_unique<Fixture>();
        IShaderInfo shader = program(3);
        shader.defines[0].type = "number";
        shader.defines[0].range = std::vector<int32_t>{0, 3};
        shader.defines[1].type = "string";
        shader.defines[1].options = std::vector<std::string>{"a", "b", "c"};
        f->lib->define(shader);
        state.ResumeTiming();
        for (int32_t a = 0; a < (all ? 4 : 1); ++a) {
            for (const char *b : {"a", "b", "c"}) {
                for (bool c : {false, true}) {
                    MacroRecord defines{{"DEFINE_0", a}, {"DEFINE_1", std::string(b)}, {"DEFINE_2", c}};
                    benchmark::DoNotOptimize(f->lib->getGFXShader(&f->device, shader.name, defines, &f->runtime));
                    if (!all) break;
                }
                if (!all) break;
            }
        }
        state.PauseTiming();
        f.reset();
        state.ResumeTiming();
    }
    state.SetLabel(all ? "24 variants" : "1 variant");
}

BENCHMARK(BM_BaselineMapFind)->Arg(10)->Arg(40);
BENCHMARK(BM_GetGFXShader)->Arg(10)->Arg(40);
BENCHMARK(BM_GetGFXShaderWithKey)->Arg(10)->Arg(40);
BENCHMARK(BM_BuildVariants)->Arg(0)->Arg(1);

} // namespace
