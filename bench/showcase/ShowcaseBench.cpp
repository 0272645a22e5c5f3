// The showcase's frames against the minimal sample's (the named baseline), on the Metal device
// (Vulkan, lavapipe in CI) and on the no-op device: CPU time of the whole process per frame
// over 300 frames, start-up included, and the peak resident size. The minimal sample runs the
// same frame loop and script tick but builds no scene and draws nothing, so the ratio is what
// the showcase's scene, 2D layer and drawing cost on top of the bare loop.
//
// Each round runs the four in turn, so they all see the same machine load; medians over the
// rounds (5, or --runs=N) and their ratios are reported.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/ProgramFolder.h"
#include "support/ProgramRun.h"

namespace {

namespace fs = std::filesystem;
using ox::bench::median;
using ox::bench::Program;
using ox::bench::ProgramRun;

constexpr int DEFAULT_RUNS = 5;
constexpr int FRAMES = 300;

struct Series {
    std::vector<double> cpuMsPerFrame, rssMb;
    void add(const ProgramRun &run) {
        cpuMsPerFrame.push_back(run.cpuMs / FRAMES);
        rssMb.push_back(run.maxRssMb);
    }
};

void BM_ShowcaseAgainstMinimalSample(benchmark::State &state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs an X display: run under xvfb-run");
        return;
    }
    const fs::path root = fs::temp_directory_path() / ("ox-showcase-bench-" + std::to_string(::getpid()));
    const std::string showcase = ox::test::makeProgramFolder(OX_PROGRAM, OX_SHOWCASE_DIR, root / "showcase").string();
    const std::string minimal = ox::test::makeProgramFolder(OX_PROGRAM, OX_SAMPLE_DIR, root / "hello").string();
    const std::string frames = std::to_string(FRAMES);
    const std::string last = "showcase: " + frames + " frames, exiting";
    const std::string lastMinimal = "hello: " + frames + " frames, exiting";
    const std::vector<Program> programs = {
        {"the showcase", {showcase, "--fixed-step", "--frames", frames}, last.c_str(), false, 120000},
        {"the minimal sample", {minimal, "--frames", frames}, lastMinimal.c_str(), false, 120000},
        {"the showcase on the no-op device", {showcase, "--fixed-step", "--frames", frames}, last.c_str(), true, 120000},
        {"the minimal sample on the no-op device", {minimal, "--frames", frames}, lastMinimal.c_str(), true, 120000},
    };
    std::vector<Series> series(programs.size());
    for (auto _ : state) {
        for (size_t i = 0; i < programs.size(); ++i) {
            const ProgramRun run = ox::bench::runProgram(programs[i]);
            if (!run.ok) {
                fs::remove_all(root);
                state.SkipWithError((std::string(programs[i].name) + " did not run its frames and exit").c_str());
                return;
            }
            series[i].add(run);
        }
        state.SetIterationTime(series[0].cpuMsPerFrame.back() * FRAMES / 1000.0);
    }
    fs::remove_all(root);
    const Series &metal = series[0], &metalBase = series[1], &noop = series[2], &noopBase = series[3];
    state.counters["showcase_cpu_ms_per_frame"] = median(metal.cpuMsPerFrame);
    state.counters["minimal_cpu_ms_per_frame"] = median(metalBase.cpuMsPerFrame);
    state.counters["cpu_ratio"] = median(metal.cpuMsPerFrame) / median(metalBase.cpuMsPerFrame);
    state.counters["noop_showcase_cpu_ms_per_frame"] = median(noop.cpuMsPerFrame);
    state.counters["noop_minimal_cpu_ms_per_frame"] = median(noopBase.cpuMsPerFrame);
    state.counters["noop_cpu_ratio"] = median(noop.cpuMsPerFrame) / median(noopBase.cpuMsPerFrame);
    state.counters["showcase_rss_mb"] = median(metal.rssMb);
    state.counters["minimal_rss_mb"] = median(metalBase.rssMb);
    state.counters["rss_ratio"] = median(metal.rssMb) / median(metalBase.rssMb);
    state.counters["noop_rss_ratio"] = median(noop.rssMb) / median(noopBase.rssMb);
}

} // namespace

int main(int argc, char **argv) {
    return ox::bench::runRounds(argc, argv, DEFAULT_RUNS, "BM_ShowcaseAgainstMinimalSample", BM_ShowcaseAgainstMinimalSample);
}
