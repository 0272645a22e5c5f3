// Timers and the engine-thread queue against the plain primitives they are built on.
#include <benchmark/benchmark.h>

#include <functional>
#include <mutex>
#include <vector>

#include "base/Scheduler.h"

namespace {

constexpr int TIMERS = 1000;
constexpr int BURST = 10000;
constexpr float FRAME = 0.016F;

// One frame of 1k timers on 1k targets, each firing every 0.05 s.
void BM_Scheduler_Update1kTimers(benchmark::State &state) {
    ox::Scheduler scheduler;
    std::vector<int> targets(TIMERS);
    int fired = 0;
    for (auto &target : targets) {
        scheduler.schedule([&fired](float) { ++fired; }, &target, 0.05F, false, "t");
    }
    for (auto _ : state) {
        scheduler.update(FRAME);
    }
    benchmark::DoNotOptimize(fired);
    state.SetItemsProcessed(state.iterations() * TIMERS);
}
BENCHMARK(BM_Scheduler_Update1kTimers);

// Baseline: the same firing rule over a flat array of callbacks.
void BM_Baseline_FlatTimerArray1k(benchmark::State &state) {
    struct FlatTimer {
        float elapsed = 0.0F;
        float interval = 0.05F;
        std::function<void(float)> callback;
    };
    int fired = 0;
    std::vector<FlatTimer> timers(TIMERS);
    for (auto &t : timers) t.callback = [&fired](float) { ++fired; };
    for (auto _ : state) {
        for (auto &t : timers) {
            t.elapsed += FRAME;
            while (t.elapsed >= t.interval) {
                t.callback(t.interval);
                t.elapsed -= t.interval;
            }
        }
    }
    benchmark::DoNotOptimize(fired);
    state.SetItemsProcessed(state.iterations() * TIMERS);
}
BENCHMARK(BM_Baseline_FlatTimerArray1k);

// A burst of 10k posted functions, then one run of the queue.
void BM_EngineQueue_Burst10k(benchmark::State &state) {
    ox::Scheduler scheduler;
    int ran = 0;
    const std::function<void()> work = [&ran] { ++ran; };
    for (auto _ : state) {
        for (int i = 0; i < BURST; ++i) scheduler.performFunctionInOrvixThread(work);
        scheduler.runFunctionsToBePerformedInOrvixThread();
    }
    benchmark::DoNotOptimize(ran);
    state.SetItemsProcessed(state.iterations() * BURST);
}
BENCHMARK(BM_EngineQueue_Burst10k);

// Baseline: a mutex-guarded vector, swapped out and run.
void BM_Baseline_MutexVectorSwap10k(benchmark::State &state) {
    std::mutex mutex;
    std::vector<std::function<void()>> queue;
    int ran = 0;
    const std::function<void()> work = [&ran] { ++ran; };
    std::vector<std::function<void()>> running;
    for (auto _ : state) {
        for (int i = 0; i < BURST; ++i) {
            std::lock_guard<std::mutex> lock(mutex);
            queue.push_back(work);
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            running.swap(queue);
        }
        for (auto &fn : running) fn();
        running.clear(); // both sides keep their capacity from burst to burst
    }
    benchmark::DoNotOptimize(ran);
    state.SetItemsProcessed(state.iterations() * BURST);
}
BENCHMARK(BM_Baseline_MutexVectorSwap10k);

} // namespace
