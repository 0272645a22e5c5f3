// Name resolution: a cached hit against a bare hash-map probe, a miss against the bare stat calls.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "base/FileUtils.h"
#include "base/linux/FileUtilsApple.h"

namespace {

const std::string NAME = "textures/ui/button_normal.png";

struct Fixture {
    Fixture() {
        char pattern[] = "/tmp/ox_bench_XXXXXX";
        root = std::string(mkdtemp(pattern)) + "/";
        std::filesystem::create_directories(root + "second/textures/ui");
        std::ofstream(root + "second/" + NAME) << "x";
        files = new ox::FileUtilsApple();
        files->setDefaultResourceRootPath(root);
        files->setSearchPaths({"first", "second"});
    }
    ~Fixture() {
        delete files;
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    std::string root;
    ox::FileUtilsApple *files;
};

void BM_FullPath_Hit(benchmark::State &state) {
    Fixture f;
    f.files->fullPathForFilename(NAME);
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.files->fullPathForFilename(NAME));
    }
}
BENCHMARK(BM_FullPath_Hit);

// Baseline: probe an unlocked map and copy the answer out.
void BM_Baseline_MapProbe(benchmark::State &state) {
    std::unordered_map<std::string, std::string> cache{{NAME, "/tmp/ox_bench/second/" + NAME}};
    for (auto _ : state) {
        auto found = cache.find(NAME);
        std::string path = found != cache.end() ? found->second : std::string();
        benchmark::DoNotOptimize(path);
    }
}
BENCHMARK(BM_Baseline_MapProbe);

void BM_FullPath_Miss(benchmark::State &state) {
    Fixture f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.files->fullPathForFilename("textures/ui/missing.png"));
    }
}
BENCHMARK(BM_FullPath_Miss);

// Baseline: the three stat calls a miss needs (first/, second/, root).
void BM_Baseline_ThreeStats(benchmark::State &state) {
    Fixture f;
    const std::string candidates[] = {f.root + "first/textures/ui/missing.png", f.root + "second/textures/ui/missing.png",
                                      f.root + "textures/ui/missing.png"};
    for (auto _ : state) {
        struct stat st {};
        for (const auto &c : candidates) benchmark::DoNotOptimize(stat(c.c_str(), &st));
    }
}
BENCHMARK(BM_Baseline_ThreeStats);

} // namespace
