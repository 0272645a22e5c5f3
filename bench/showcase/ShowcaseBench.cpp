// The showcase's frames against two named baselines in the same run, on the Metal device
// (Vulkan, lavapipe in CI) and on the no-op device:
// - main-thread CPU time per frame against the bare frame loop: the same program, script tick and
//   root frame update with the scene, 2D and middleware update steps skipped (--bare-loop), so the
//   ratio is what moving the scene and drawing the 2D layer add to a frame; counted over frames 60
//   to 300 from the kernel's accounting of the main thread, so start-up and exit stay out;
// - the same main-thread time with the showcase drawn by the render graph its bundle builds
//   against the forward pipeline it starts with;
// - CPU time of the whole process per frame and the peak resident size against the minimal
//   sample, which runs the same frame loop but builds no scene and draws nothing.
//
// Each round runs every program in turn, so they all see the same machine load; medians over the
// rounds (5, or --runs=N) and their ratios are reported.
//
// Under callgrind (scripts/bench-instructions, which follows the programs the bench starts and
// counts each one's engine ticks) the rounds are not run: the showcase runs under the render graph
// and under the forward pipeline on the no-op device, and the script reports each pipeline's
// main-thread instructions per tick (the median over a window of ticks, with its spread) and
// their ratio.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/InstructionCount.h"
#include "support/ProgramFolder.h"
#include "support/ProgramRun.h"

namespace {

namespace fs = std::filesystem;
using ox::bench::median;
using ox::bench::Program;
using ox::bench::ProgramRun;

constexpr int DEFAULT_RUNS = 5;
constexpr int FRAMES = 300;

// Frames between the mark line and the line the main thread's time is read at.
constexpr int MEASURED_FRAMES = 240;

struct Series {
    std::vector<double> cpuMsPerFrame, rssMb, mainMsPerFrame;
    void add(const ProgramRun &run) {
        cpuMsPerFrame.push_back(run.cpuMs / FRAMES);
        rssMb.push_back(run.maxRssMb);
        mainMsPerFrame.push_back(run.mainThreadMs / MEASURED_FRAMES);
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
    // The main thread is read at frame 300 of 330, while the loop still runs.
    const char *mark = "showcase: frame 60";
    const char *measured = "showcase: frame 300";
    const std::string loopFrames = std::to_string(330);
    const std::vector<Program> programs = {
        {"the showcase", {showcase, "--fixed-step", "--frames", loopFrames}, measured, false, 120000, mark},
        {"the bare frame loop", {showcase, "--fixed-step", "--bare-loop", "--frames", loopFrames}, measured, false, 120000, mark},
        {"the showcase on the no-op device", {showcase, "--fixed-step", "--frames", loopFrames}, measured, true, 120000, mark},
        {"the bare frame loop on the no-op device", {showcase, "--fixed-step", "--bare-loop", "--frames", loopFrames}, measured, true,
         120000, mark},
        {"the showcase for its size", {showcase, "--fixed-step", "--frames", frames}, last.c_str(), false, 120000},
        {"the minimal sample", {minimal, "--frames", frames}, lastMinimal.c_str(), false, 120000},
        {"the showcase for its size on the no-op device", {showcase, "--fixed-step", "--frames", frames}, last.c_str(), true, 120000},
        {"the minimal sample on the no-op device", {minimal, "--frames", frames}, lastMinimal.c_str(), true, 120000},
        {"the showcase under the render graph",
         {showcase, "--fixed-step", "--pipeline", "render-graph", "--frames", loopFrames}, measured, false, 120000, mark},
        {"the showcase under the render graph on the no-op device",
         {showcase, "--fixed-step", "--pipeline", "render-graph", "--frames", loopFrames}, measured, true, 120000, mark},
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
        state.SetIterationTime(series[0].mainMsPerFrame.back() * MEASURED_FRAMES / 1000.0);
    }
    fs::remove_all(root);
    const Series &frame = series[0], &bare = series[1], &noopFrame = series[2], &noopBare = series[3];
    const Series &metal = series[4], &metalBase = series[5], &noop = series[6], &noopBase = series[7];
    const Series &graph = series[8], &noopGraph = series[9];
    state.counters["showcase_main_ms_per_frame"] = median(frame.mainMsPerFrame);
    state.counters["bare_loop_main_ms_per_frame"] = median(bare.mainMsPerFrame);
    state.counters["main_ratio"] = median(frame.mainMsPerFrame) / median(bare.mainMsPerFrame);
    state.counters["noop_showcase_main_ms_per_frame"] = median(noopFrame.mainMsPerFrame);
    state.counters["noop_bare_loop_main_ms_per_frame"] = median(noopBare.mainMsPerFrame);
    state.counters["noop_main_ratio"] = median(noopFrame.mainMsPerFrame) / median(noopBare.mainMsPerFrame);
    state.counters["render_graph_main_ms_per_frame"] = median(graph.mainMsPerFrame);
    state.counters["render_graph_main_ratio"] = median(graph.mainMsPerFrame) / median(frame.mainMsPerFrame);
    state.counters["noop_render_graph_main_ratio"] = median(noopGraph.mainMsPerFrame) / median(noopFrame.mainMsPerFrame);
    state.counters["showcase_cpu_ms_per_frame"] = median(metal.cpuMsPerFrame);
    state.counters["minimal_cpu_ms_per_frame"] = median(metalBase.cpuMsPerFrame);
    state.counters["cpu_ratio"] = median(metal.cpuMsPerFrame) / median(metalBase.cpuMsPerFrame);
    state.counters["noop_cpu_ratio"] = median(noop.cpuMsPerFrame) / median(noopBase.cpuMsPerFrame);
    state.counters["showcase_rss_mb"] = median(metal.rssMb);
    state.counters["minimal_rss_mb"] = median(metalBase.rssMb);
    state.counters["rss_ratio"] = median(metal.rssMb) / median(metalBase.rssMb);
    state.counters["noop_rss_ratio"] = median(noop.rssMb) / median(noopBase.rssMb);
}

// The runs the script counts: callgrind dumps each run's main thread after every engine tick, and
// the script reports the median over ticks 101 to 200, past start-up and warm-up.
int countShowcaseFrames() {
    constexpr int FRAMES = 200;
    constexpr int TIMEOUT_MS = 900000; // a run under callgrind is some 50 times slower
    const fs::path root = fs::temp_directory_path() / ("ox-showcase-count-" + std::to_string(::getpid()));
    const std::string showcase = ox::test::makeProgramFolder(OX_PROGRAM, OX_SHOWCASE_DIR, root / "showcase").string();
    int failed = 0;
    const std::string count = std::to_string(FRAMES);
    const std::string last = "showcase: " + count + " frames, exiting";
    for (const char *pipeline : {"render-graph", "forward"}) {
        const Program program{pipeline, {showcase, "--fixed-step", "--pipeline", pipeline, "--frames", count},
                              last.c_str(), true, TIMEOUT_MS};
        if (!ox::bench::runProgram(program).ok) {
            std::fprintf(stderr, "the showcase under %s did not run %d frames and exit\n", pipeline, FRAMES);
            ++failed;
        }
    }
    fs::remove_all(root);
    return failed == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    if (ox::bench::underCallgrind()) return countShowcaseFrames();
    return ox::bench::runRounds(argc, argv, DEFAULT_RUNS, "BM_ShowcaseAgainstMinimalSample", BM_ShowcaseAgainstMinimalSample);
}
