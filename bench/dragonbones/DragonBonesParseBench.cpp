// Each iteration parses the export with our reader and the same JSON text with RapidJSON alone
// (the flags our reader uses), timing both in processor time (the build machines are shared);
// counters give each side in microseconds and ratio = ours / RapidJSON.
#include <benchmark/benchmark.h>

#include <ctime>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "base/Log.h"
#include "layers/dragonbones/Armature.h"
#include "layers/dragonbones/BinaryDataParser.h"
#include "layers/dragonbones/DragonBones.h"
#include "layers/dragonbones/TestRuntime.h"
#include "layers/dragonbones/DbbinWriter.h"
#include "layers/dragonbones/DragonBonesData.h"
#include "layers/dragonbones/GeneratedExport.h"

namespace {

using namespace dragonBones;

constexpr std::size_t kTargetBytes = 200 * 1024;

struct Fixture {
    std::string json;
    std::vector<char> binary;
    Fixture() {
        ox::Log::slogLevel = static_cast<int>(ox::LogLevel::ERROR);
        for (int armatures = 1; json.size() < kTargetBytes; ++armatures) {
            json = testing::generatedExportJson(armatures);
        }
        DragonBonesData *data = JSONDataParser().parseDragonBonesData(json.data(), json.size());
        binary = testing::writeDbbin(json, *data);
        data->returnToPool();
    }
};

const Fixture &fixture() {
    static const Fixture f;
    return f;
}

// Processor time of this single-threaded process.
double cpuSeconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

void againstRapidJson(benchmark::State &state, DataParser &parser, const char *bytes, std::size_t size) {
    const std::string &json = fixture().json;
    double ours = 0.0;
    double baseline = 0.0;
    for (auto _ : state) {
        const double start = cpuSeconds();
        rapidjson::Document document;
        document.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(json.data(), json.size());
        benchmark::DoNotOptimize(document.IsObject());
        const double middle = cpuSeconds();
        DragonBonesData *data = parser.parseDragonBonesData(bytes, size);
        const double end = cpuSeconds();
        if (data == nullptr) {
            state.SkipWithError("the fixture was refused");
            break;
        }
        data->returnToPool();
        baseline += middle - start;
        ours += end - middle;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_us"] = ours / n * 1e6;
    state.counters["rapidjson_us"] = baseline / n * 1e6;
    state.counters["ratio"] = ours / baseline;
    state.counters["file_kb"] = static_cast<double>(size) / 1024.0;
}

void BM_DragonBones_ParseJson(benchmark::State &state) {
    JSONDataParser parser;
    againstRapidJson(state, parser, fixture().json.data(), fixture().json.size());
}
BENCHMARK(BM_DragonBones_ParseJson)->Unit(benchmark::kMicrosecond);

void BM_DragonBones_ParseBinary(benchmark::State &state) {
    BinaryDataParser parser;
    againstRapidJson(state, parser, fixture().binary.data(), fixture().binary.size());
}
BENCHMARK(BM_DragonBones_ParseBinary)->Unit(benchmark::kMicrosecond);

// An armature of `slots` slots on one bone, each with an image: what big exports load.
std::string manySlotsJson(int slots) {
    std::string slotList, skinList;
    for (int i = 0; i < slots; ++i) {
        const std::string name = "\"s" + std::to_string(i) + "\"";
        slotList += (i != 0 ? "," : "") + std::string("{\"name\":") + name + ",\"parent\":\"root\"}";
        skinList += (i != 0 ? "," : "") + std::string("{\"name\":") + name + ",\"display\":[{\"name\":\"img\"}]}";
    }
    return R"({"name":"many","version":"5.5","armature":[{"name":"a","bone":[{"name":"root"}],"slot":[)" + slotList +
           R"(],"skin":[{"slot":[)" + skinList + "]}]}]}";
}

// Parses the export and builds its armature: processor seconds.
double loadAndBuild(const std::string &json) {
    const double start = cpuSeconds();
    DragonBones world(nullptr);
    testing::TestFactory factory(&world);
    factory.parseDragonBonesData(json.c_str());
    Armature *armature = factory.buildArmature("a");
    const double end = cpuSeconds();
    if (armature != nullptr) {
        armature->dispose();
    }
    world.advanceTime(0.0F);
    return armature != nullptr ? end - start : -1.0;
}

// Loading stays linear in the slots: 80,000 slots against the baseline of 20,000 in the same
// iteration; ratio = big / small, 4 when linear (16 when quadratic).
void BM_DragonBones_LoadManySlots(benchmark::State &state) {
    static const std::string small = manySlotsJson(20000);
    static const std::string big = manySlotsJson(80000);
    double smallSeconds = 0.0;
    double bigSeconds = 0.0;
    for (auto _ : state) {
        const double s = loadAndBuild(small);
        const double b = loadAndBuild(big);
        if (s < 0.0 || b < 0.0) {
            state.SkipWithError("the export was refused");
            break;
        }
        smallSeconds += s;
        bigSeconds += b;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["slots80k_ms"] = bigSeconds / n * 1e3;
    state.counters["slots20k_ms"] = smallSeconds / n * 1e3;
    state.counters["ratio"] = bigSeconds / smallSeconds;
}
BENCHMARK(BM_DragonBones_LoadManySlots)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
