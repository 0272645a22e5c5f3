// Each iteration parses the export with our reader and the same JSON text with RapidJSON alone
// (the flags our reader uses), timing both in processor time (the build machines are shared);
// counters give each side in microseconds and ratio = ours / RapidJSON.
#include <benchmark/benchmark.h>

#include <ctime>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "base/Log.h"
#include "layers/dragonbones/BinaryDataParser.h"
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

} // namespace
