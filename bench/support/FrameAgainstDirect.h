#pragma once

// Frame benchmarks: a pipeline's frame against the same draws issued straight through gfx, both
// in every iteration so that load hits them alike. The render thread catches up (present) outside
// the timed spans.
#include <benchmark/benchmark.h>

#include <chrono>

namespace ox::bench {

// `frames` has frame(), baselineFrame() and a device with present(). Reports `counter` and
// "direct_us" (microseconds per frame) and "ratio" (the first over the second).
template <typename Frames>
void timeFrameAgainstDirect(benchmark::State &state, Frames &frames, const char *counter) {
    using Clock = std::chrono::steady_clock;
    auto micros = [](Clock::time_point start) {
        return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    };
    double pipelineMicros = 0;
    double directMicros = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        frames.frame();
        pipelineMicros += micros(start);
        frames.device->present();
        start = Clock::now();
        frames.baselineFrame();
        directMicros += micros(start);
        frames.device->present();
    }
    const auto count = static_cast<double>(state.iterations());
    state.counters[counter] = pipelineMicros / count;
    state.counters["direct_us"] = directMicros / count;
    state.counters["ratio"] = pipelineMicros / directMicros;
}

} // namespace ox::bench
