// Time from exec to the first "gameTick" of the hello sample, against a bare V8 embed (the
// baseline) that evaluates the same scripts and calls "gameTick" once. The two programs run
// alternately, so both see the same machine load; the medians and their ratio are reported, with
// the time the sample takes from its first tick to its exit and its peak resident size.
#include <benchmark/benchmark.h>

#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
    bool ok{false};
    double firstTickMs{0}; // from spawning to the line that reports the first tick
    double exitMs{0};      // from that line to the exit
    long maxRssKb{0};
};

double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// Runs the program with its output piped and waits for the first-tick line and the exit (at most
// 20 s in all).
Run timeFirstTick(const std::vector<std::string> &args) {
    Run run;
    int out[2];
    if (pipe(out) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    const Clock::time_point start = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return run;
    }
    std::string output;
    bool ticked = false;
    bool timedOut = false;
    Clock::time_point tickedAt;
    for (;;) {
        pollfd p{out[0], POLLIN, 0};
        const int remaining = static_cast<int>(20000 - msSince(start));
        if (remaining <= 0 || poll(&p, 1, remaining) <= 0) {
            timedOut = true;
            break;
        }
        char buffer[4096];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        output.append(buffer, static_cast<size_t>(n));
        if (!ticked && output.find("first tick") != std::string::npos) {
            ticked = true;
            tickedAt = Clock::now();
            run.firstTickMs = std::chrono::duration<double, std::milli>(tickedAt - start).count();
        }
    }
    close(out[0]);
    int status = 0;
    rusage usage{};
    if (timedOut) kill(pid, SIGKILL);
    if (wait4(pid, &status, 0, &usage) != pid || timedOut) return run;
    run.exitMs = ticked ? msSince(tickedAt) : 0;
    run.maxRssKb = usage.ru_maxrss;
    run.ok = ticked && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BM_FirstGameTick(benchmark::State &state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs an X display: run under xvfb-run");
        return;
    }
    // The program reads its scripts from the Resources folder beside it.
    const std::filesystem::path program(OX_PROGRAM);
    std::error_code error;
    std::filesystem::copy(OX_SAMPLE_DIR, program.parent_path() / "Resources",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                          error);
    if (error) {
        state.SkipWithError(("cannot copy the sample: " + error.message()).c_str());
        return;
    }
    std::vector<double> sample, bare, exits;
    long maxRssKb = 0;
    for (auto _ : state) {
        const Run baseline = timeFirstTick({OX_BARE_V8, OX_SAMPLE_DIR});
        const Run hello = timeFirstTick({OX_PROGRAM, "--frames", "1"});
        if (!baseline.ok || !hello.ok) {
            state.SkipWithError(baseline.ok ? "the sample did not tick and exit" : "the bare V8 embed failed");
            return;
        }
        state.SetIterationTime(hello.firstTickMs / 1000.0);
        sample.push_back(hello.firstTickMs);
        bare.push_back(baseline.firstTickMs);
        exits.push_back(hello.exitMs);
        maxRssKb = std::max(maxRssKb, hello.maxRssKb);
    }
    state.counters["sample_ms"] = median(sample);
    state.counters["bare_v8_ms"] = median(bare);
    state.counters["ratio"] = median(sample) / median(bare);
    state.counters["exit_ms"] = median(exits);
    state.counters["rss_mb"] = static_cast<double>(maxRssKb) / 1024.0;
}
BENCHMARK(BM_FirstGameTick)->Iterations(11)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
