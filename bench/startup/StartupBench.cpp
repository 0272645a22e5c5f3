// Start-up of the program against its two floors: a bare V8 embed that evaluates the sample's
// scripts and calls "gameTick" once, and a raw Vulkan program that shows one cleared frame on an
// SDL window. The program should come close to the larger floor (its device and its scripts start
// side by side) and its peak resident size close to the two floors' sum. Its first tick with the
// no-op device (no Vulkan driver) is compared with the bare V8 embed.
//
// The four programs run in turn in every round, so all of them see the same machine load; the
// medians over the rounds (11, or --runs=N) and their ratios are reported.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/ProgramRun.h"

namespace {

using ox::bench::median;
using ox::bench::Program;
using Run = ox::bench::ProgramRun;

constexpr int DEFAULT_RUNS = 11;

struct Series {
    std::vector<double> readyMs, exitMs, rssMb;
    void add(const Run &run) {
        readyMs.push_back(run.readyMs);
        exitMs.push_back(run.exitMs);
        rssMb.push_back(run.maxRssMb);
    }
};

// The program reads its scripts from the Resources folder beside it. It runs as a copy in a
// temporary folder of its own with the sample there, so the build's own bin/Resources (the
// showcase that scripts/run put there, say) stays as it was; the folder goes with the bench.
struct RunFolder {
    std::filesystem::path root;
    std::string program;
    std::string error;

    RunFolder() {
        namespace fs = std::filesystem;
        std::string pattern = (fs::temp_directory_path() / "ox-startup-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            error = "cannot make a folder to run the program in";
            return;
        }
        root = pattern;
        const fs::path binary(OX_PROGRAM);
        std::error_code failure;
        // The modules the program loads from beside itself come along.
        for (const fs::directory_entry &entry : fs::directory_iterator(binary.parent_path(), failure)) {
            if (failure || !entry.is_regular_file()) continue;
            fs::copy_file(entry.path(), root / entry.path().filename(), failure);
            if (failure) break;
        }
        if (!failure) {
            fs::copy(OX_SAMPLE_DIR, root / "Resources", fs::copy_options::recursive, failure);
        }
        if (failure) error = "cannot copy the program and its sample: " + failure.message();
        program = (root / binary.filename()).string();
    }
    ~RunFolder() {
        std::error_code ignored;
        if (!root.empty()) std::filesystem::remove_all(root, ignored);
    }
    RunFolder(const RunFolder &) = delete;
    RunFolder &operator=(const RunFolder &) = delete;
};

void BM_StartupAgainstFloors(benchmark::State &state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs an X display: run under xvfb-run");
        return;
    }
    const RunFolder folder;
    if (!folder.error.empty()) {
        state.SkipWithError(folder.error.c_str());
        return;
    }
    const std::vector<Program> programs = {
        {"the bare V8 embed", {OX_BARE_V8, OX_SAMPLE_DIR}, "first tick"},
        {"the raw Vulkan floor", {OX_RAW_VULKAN}, "first frame presented"},
        {"the sample", {folder.program, "--frames", "1"}, "first tick"},
        {"the sample on the no-op device", {folder.program, "--frames", "1"}, "first tick", true},
    };
    std::vector<Series> series(programs.size());
    for (auto _ : state) {
        for (size_t i = 0; i < programs.size(); ++i) {
            const Run run = ox::bench::runProgram(programs[i]);
            if (!run.ok) {
                state.SkipWithError((std::string(programs[i].name) + " did not get there and exit").c_str());
                return;
            }
            series[i].add(run);
        }
        state.SetIterationTime(series[2].readyMs.back() / 1000.0);
    }
    const Series &bare = series[0], &vulkan = series[1], &sample = series[2], &noop = series[3];
    const double floorMs = std::max(median(bare.readyMs), median(vulkan.readyMs));
    state.counters["sample_ms"] = median(sample.readyMs);
    state.counters["bare_v8_ms"] = median(bare.readyMs);
    state.counters["raw_vulkan_ms"] = median(vulkan.readyMs);
    state.counters["ratio_to_floor"] = median(sample.readyMs) / floorMs;
    state.counters["noop_ms"] = median(noop.readyMs);
    state.counters["noop_ratio_to_v8"] = median(noop.readyMs) / median(bare.readyMs);
    state.counters["exit_ms"] = median(sample.exitMs);
    state.counters["sample_rss_mb"] = median(sample.rssMb);
    state.counters["bare_v8_rss_mb"] = median(bare.rssMb);
    state.counters["raw_vulkan_rss_mb"] = median(vulkan.rssMb);
    state.counters["rss_ratio_to_floors"] = median(sample.rssMb) / (median(bare.rssMb) + median(vulkan.rssMb));
}

} // namespace

int main(int argc, char **argv) {
    return ox::bench::runRounds(argc, argv, DEFAULT_RUNS, "BM_StartupAgainstFloors", BM_StartupAgainstFloors);
}
