// Start-up of the program against its two floors: a bare V8 embed that evaluates the sample's
// scripts and calls "gameTick" once, and a raw Vulkan program that shows one cleared frame on an
// SDL window. The program should come close to the larger floor (its device and its scripts start
// side by side) and its peak resident size close to the two floors' sum. Its first tick with the
// no-op device (no Vulkan driver) is compared with the bare V8 embed.
//
// The four programs run in turn in every round, so all of them see the same machine load; the
// medians over the rounds (11, or --runs=N) and their ratios are reported.
#include <benchmark/benchmark.h>

#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int DEFAULT_RUNS = 11;
// Where the loader looks for Vulkan drivers when the program must run without one.
constexpr const char *NO_DRIVER = "/nonexistent/no-vulkan-driver.json";

struct Run {
    bool ok{false};
    double readyMs{0}; // from spawning to the line that says the program got there
    double exitMs{0};  // from that line to the exit
    double maxRssMb{0};
};

struct Program {
    const char *name;
    std::vector<std::string> args;
    const char *readyLine;   // what the program prints when it got there
    bool withoutVulkan{false};
};

double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

std::vector<std::string> environment(bool withoutVulkan) {
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        const bool driverList = std::strncmp(*e, "VK_ICD_FILENAMES=", 17) == 0 || std::strncmp(*e, "VK_DRIVER_FILES=", 16) == 0;
        if (!withoutVulkan || !driverList) env.emplace_back(*e);
    }
    if (withoutVulkan) {
        env.push_back(std::string("VK_ICD_FILENAMES=") + NO_DRIVER);
        env.push_back(std::string("VK_DRIVER_FILES=") + NO_DRIVER);
    }
    return env;
}

std::vector<char *> pointers(std::vector<std::string> &strings) {
    std::vector<char *> list;
    for (std::string &s : strings) list.push_back(s.data());
    list.push_back(nullptr);
    return list;
}

// Runs the program with its output piped and waits for its ready line and its exit (at most 20 s
// in all).
Run timeProgram(const Program &program) {
    Run run;
    int out[2];
    if (pipe(out) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> args = program.args;
    std::vector<std::string> env = environment(program.withoutVulkan);
    std::vector<char *> argv = pointers(args);
    std::vector<char *> envp = pointers(env);
    const Clock::time_point start = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return run;
    }
    std::string output;
    bool ready = false;
    bool timedOut = false;
    Clock::time_point readyAt;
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
        if (!ready && output.find(program.readyLine) != std::string::npos) {
            ready = true;
            readyAt = Clock::now();
            run.readyMs = std::chrono::duration<double, std::milli>(readyAt - start).count();
        }
    }
    close(out[0]);
    int status = 0;
    rusage usage{};
    if (timedOut) kill(pid, SIGKILL);
    if (wait4(pid, &status, 0, &usage) != pid || timedOut) return run;
    run.exitMs = ready ? msSince(readyAt) : 0;
    run.maxRssMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    run.ok = ready && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct Series {
    std::vector<double> readyMs, exitMs, rssMb;
    void add(const Run &run) {
        readyMs.push_back(run.readyMs);
        exitMs.push_back(run.exitMs);
        rssMb.push_back(run.maxRssMb);
    }
};

void BM_StartupAgainstFloors(benchmark::State &state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs an X display: run under xvfb-run");
        return;
    }
    // The program reads its scripts from the Resources folder beside it.
    const std::filesystem::path binary(OX_PROGRAM);
    std::error_code error;
    std::filesystem::copy(OX_SAMPLE_DIR, binary.parent_path() / "Resources",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                          error);
    if (error) {
        state.SkipWithError(("cannot copy the sample: " + error.message()).c_str());
        return;
    }
    const std::vector<Program> programs = {
        {"the bare V8 embed", {OX_BARE_V8, OX_SAMPLE_DIR}, "first tick"},
        {"the raw Vulkan floor", {OX_RAW_VULKAN}, "first frame presented"},
        {"the sample", {OX_PROGRAM, "--frames", "1"}, "first tick"},
        {"the sample on the no-op device", {OX_PROGRAM, "--frames", "1"}, "first tick", true},
    };
    std::vector<Series> series(programs.size());
    for (auto _ : state) {
        for (size_t i = 0; i < programs.size(); ++i) {
            const Run run = timeProgram(programs[i]);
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

// --runs=N (at least 1) sets the number of rounds; the other arguments go to Google Benchmark.
int main(int argc, char **argv) {
    int runs = DEFAULT_RUNS;
    std::vector<char *> rest;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strncmp(argv[i], "--runs=", 7) == 0) {
            runs = std::clamp(std::atoi(argv[i] + 7), 1, 1000);
        } else {
            rest.push_back(argv[i]);
        }
    }
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    benchmark::RegisterBenchmark("BM_StartupAgainstFloors", BM_StartupAgainstFloors)
        ->Iterations(runs)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
