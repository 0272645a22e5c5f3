#pragma once

// Runs a program to its end with its output piped, timing it from the spawn to a line it prints
// and reading what it cost (CPU time and peak resident size) when it exits. Shared by the
// benchmarks that measure whole programs.

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char **environ;

namespace ox::bench {

struct ProgramRun {
    bool ok{false};
    double readyMs{0}; // from spawning to the line that says the program got there
    double exitMs{0};  // from that line to the exit
    double maxRssMb{0};
    double cpuMs{0}; // user and system time of the whole process
    // CPU time of the process's main thread from the mark line to the ready line (when the
    // program has a mark line).
    double mainThreadMs{0};
};

struct Program {
    const char *name;
    std::vector<std::string> args;
    const char *readyLine; // what the program prints when it got there
    bool withoutVulkan{false};
    int timeoutMs{20000};
    const char *markLine{nullptr}; // where the main thread's CPU time starts counting
};

// The CPU time the kernel has accounted to the process's main thread, in milliseconds (0 when
// it cannot be read).
inline double mainThreadCpuMs(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/schedstat";
    FILE *file = std::fopen(path.c_str(), "r");
    if (!file) return 0;
    unsigned long long ns = 0;
    const bool read = std::fscanf(file, "%llu", &ns) == 1;
    std::fclose(file);
    return read ? static_cast<double>(ns) / 1e6 : 0;
}

// Where the loader looks for Vulkan drivers when the program must run without one.
constexpr const char *NO_VULKAN_DRIVER = "/nonexistent/no-vulkan-driver.json";

inline double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

inline std::vector<std::string> programEnvironment(bool withoutVulkan) {
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        const bool driverList = std::strncmp(*e, "VK_ICD_FILENAMES=", 17) == 0 || std::strncmp(*e, "VK_DRIVER_FILES=", 16) == 0;
        if (!withoutVulkan || !driverList) env.emplace_back(*e);
    }
    if (withoutVulkan) {
        env.push_back(std::string("VK_ICD_FILENAMES=") + NO_VULKAN_DRIVER);
        env.push_back(std::string("VK_DRIVER_FILES=") + NO_VULKAN_DRIVER);
    }
    return env;
}

inline std::vector<char *> pointersTo(std::vector<std::string> &strings) {
    std::vector<char *> list;
    for (std::string &s : strings) list.push_back(s.data());
    list.push_back(nullptr);
    return list;
}

// Waits for the program's ready line and its exit, for at most the program's timeout in all.
inline ProgramRun runProgram(const Program &program) {
    using Clock = std::chrono::steady_clock;
    ProgramRun run;
    int out[2];
    if (pipe(out) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> args = program.args;
    std::vector<std::string> env = programEnvironment(program.withoutVulkan);
    std::vector<char *> argv = pointersTo(args);
    std::vector<char *> envp = pointersTo(env);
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
    bool marked = false;
    double markMs = 0;
    bool timedOut = false;
    Clock::time_point readyAt;
    for (;;) {
        pollfd p{out[0], POLLIN, 0};
        const int remaining = static_cast<int>(program.timeoutMs - msSince(start));
        if (remaining <= 0 || poll(&p, 1, remaining) <= 0) {
            timedOut = true;
            break;
        }
        char buffer[4096];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        output.append(buffer, static_cast<size_t>(n));
        if (program.markLine && !marked && output.find(program.markLine) != std::string::npos) {
            marked = true;
            markMs = mainThreadCpuMs(pid);
        }
        if (!ready && output.find(program.readyLine) != std::string::npos) {
            if (marked) run.mainThreadMs = mainThreadCpuMs(pid) - markMs;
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
    auto ms = [](const timeval &t) { return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0; };
    run.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    run.ok = ready && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The range of the values in % of their median.
inline double rangePct(const std::vector<double> &values) {
    const double middle = median(values);
    if (values.empty() || middle == 0) return 0;
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return (*high - *low) / middle * 100.0;
}

// The main of a benchmark made of rounds of whole programs: --runs=N (at least 1) sets the
// number of rounds, the other arguments go to Google Benchmark; each round is one iteration
// whose time the benchmark sets itself.
inline int runRounds(int argc, char **argv, int defaultRuns, const char *name, void (*bench)(benchmark::State &)) {
    int runs = defaultRuns;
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
    benchmark::RegisterBenchmark(name, bench)->Iterations(runs)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace ox::bench
