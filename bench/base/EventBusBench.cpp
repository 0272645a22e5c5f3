// Announcing on the engine bus against calling the same std::function list directly.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <vector>

#include "base/EventBus.h"

namespace {

OX_DECLARE_BUS_EVENT(BenchTick, Engine, float);

constexpr int LISTENERS = 16;

void BM_EventBusBroadcast(benchmark::State &state) {
    float sum = 0;
    std::vector<std::unique_ptr<ox::event::Listener<BenchTick>>> listeners;
    for (int i = 0; i < LISTENERS; ++i) {
        listeners.push_back(std::make_unique<ox::event::Listener<BenchTick>>([&sum](float dt) { sum += dt; }));
    }
    for (auto _ : state) {
        ox::event::broadcast<BenchTick>(0.016F);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_EventBusBroadcast);

void BM_Baseline_FunctionVector(benchmark::State &state) {
    float sum = 0;
    std::vector<std::function<void(float)>> listeners;
    for (int i = 0; i < LISTENERS; ++i) {
        listeners.emplace_back([&sum](float dt) { sum += dt; });
    }
    for (auto _ : state) {
        for (auto &fn : listeners) fn(0.016F);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_Baseline_FunctionVector);

} // namespace
