#pragma once

#include <benchmark/benchmark.h>

#include <ctime>

// Timing of the draw benches: the runtime alone, the live draw path and the cache path over the
// same skeletons, each in this thread's CPU time (the machine is shared, and other processes'
// time must not count), reported per iteration with the two ratios.
namespace ox::bench {

inline double threadNanos() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

struct ThreePathTimes {
    double runtime{0}, live{0}, cache{0};

    void report(benchmark::State &state) const {
        const auto iterations = static_cast<double>(state.iterations());
        state.counters["runtime_us"] = runtime / iterations / 1000.0;
        state.counters["live_us"] = live / iterations / 1000.0;
        state.counters["cache_us"] = cache / iterations / 1000.0;
        state.counters["live_vs_runtime"] = runtime > 0 ? live / runtime : 0;
        state.counters["cache_vs_live"] = live > 0 ? cache / live : 0;
    }
};

} // namespace ox::bench
