// Start-up of the program against its two floors: a bare V8 embed that evaluates the minimal
// sample's scripts and calls "gameTick" once, and a raw Vulkan program that shows one cleared frame
// on an SDL window and says so once vkQueuePresentKHR returned. The minimal sample's first frame
// counts from the engine's line said once the device has presented it (on the render thread, after
// the frame's tick), so it stands against the floor's line; it should come close to the larger
// floor (its device and its scripts start side by side) and its peak resident size close to the
// two floors' sum. Its first tick with the no-op device (no Vulkan driver, nothing presented) is
// compared with the bare V8 embed. The showcase's first content frame (its world built, drawn and
// presented: textures decoded, text drawn, skeletons loaded; the root's line once the device has
// presented the first frame with its scene) is reported against the same floors, as what a real
// game's start-up costs beside them.
//
// The programs run in turn in every round, so all of them see the same machine load; the medians
// over the rounds (11, or --runs=N) and their ratios are reported, with the spread of each time
// (its range over the rounds, in % of its median).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/ProgramFolder.h"
#include "support/ProgramRun.h"

namespace {

using ox::bench::median;
using ox::bench::rangePct;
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

// The programs read their scripts from the Resources folder beside them. They run as links in a
// temporary folder of their own with the bundle there, so the build's own bin/Resources (the
// showcase that scripts/run put there, say) stays as it was; the folder goes with the bench.
struct RunFolders {
    std::filesystem::path root;
    std::string hello, showcase;
    RunFolders() : root(std::filesystem::temp_directory_path() / ("ox-startup-" + std::to_string(::getpid()))) {
        hello = ox::test::makeProgramFolder(OX_PROGRAM, OX_SAMPLE_DIR, root / "hello").string();
        showcase = ox::test::makeProgramFolder(OX_PROGRAM, OX_SHOWCASE_DIR, root / "showcase").string();
    }
    ~RunFolders() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    RunFolders(const RunFolders &) = delete;
    RunFolders &operator=(const RunFolders &) = delete;
};

void BM_StartupAgainstFloors(benchmark::State &state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs an X display: run under xvfb-run");
        return;
    }
    const RunFolders folders;
    const std::vector<Program> programs = {
        {"the bare V8 embed", {OX_BARE_V8, OX_SAMPLE_DIR}, "first tick"},
        {"the raw Vulkan floor", {OX_RAW_VULKAN}, "first frame presented"},
        {"the sample", {folders.hello, "--frames", "1"}, "Engine: first frame presented"},
        {"the sample on the no-op device", {folders.hello, "--frames", "1"}, "first tick", true},
        {"the showcase", {folders.showcase, "--frames", "1"}, "Root: first scene frame presented"},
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
    const Series &bare = series[0], &vulkan = series[1], &sample = series[2], &noop = series[3], &showcase = series[4];
    const double floorMs = std::max(median(bare.readyMs), median(vulkan.readyMs));
    state.counters["sample_ms"] = median(sample.readyMs);
    state.counters["sample_ms_range_pct"] = rangePct(sample.readyMs);
    state.counters["bare_v8_ms"] = median(bare.readyMs);
    state.counters["bare_v8_ms_range_pct"] = rangePct(bare.readyMs);
    state.counters["raw_vulkan_ms"] = median(vulkan.readyMs);
    state.counters["raw_vulkan_ms_range_pct"] = rangePct(vulkan.readyMs);
    state.counters["ratio_to_floor"] = median(sample.readyMs) / floorMs;
    state.counters["noop_ms"] = median(noop.readyMs);
    state.counters["noop_ratio_to_v8"] = median(noop.readyMs) / median(bare.readyMs);
    state.counters["exit_ms"] = median(sample.exitMs);
    state.counters["sample_rss_mb"] = median(sample.rssMb);
    state.counters["bare_v8_rss_mb"] = median(bare.rssMb);
    state.counters["raw_vulkan_rss_mb"] = median(vulkan.rssMb);
    const double floorsRssMb = median(bare.rssMb) + median(vulkan.rssMb);
    state.counters["rss_ratio_to_floors"] = median(sample.rssMb) / floorsRssMb;
    state.counters["showcase_first_frame_ms"] = median(showcase.readyMs);
    state.counters["showcase_first_frame_ms_range_pct"] = rangePct(showcase.readyMs);
    state.counters["showcase_ratio_to_floor"] = median(showcase.readyMs) / floorMs;
    state.counters["showcase_rss_mb"] = median(showcase.rssMb);
    state.counters["showcase_rss_ratio_to_floors"] = median(showcase.rssMb) / floorsRssMb;
}

} // namespace

int main(int argc, char **argv) {
    return ox::bench::runRounds(argc, argv, DEFAULT_RUNS, "BM_StartupAgainstFloors", BM_StartupAgainstFloors);
}
