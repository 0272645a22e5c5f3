#pragma once

// Frame benchmarks: a pipeline's frame against the same draws issued straight through gfx, both
// in every iteration so that load hits them alike. Frames are timed warm: a batch of frames runs
// back to back and the render thread catches up (present) between batches, outside the timed
// spans, because the no-op device sleeps in present and a frame timed right after that wake-up
// measures cold caches rather than the frame. Under callgrind the same frames' instructions are
// counted instead (scripts/bench-instructions).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "support/InstructionCount.h"

namespace ox::bench {

inline constexpr int FRAMES_PER_BATCH = 10;

// Frames whose instructions are counted under callgrind, after the bench's own warm-up.
inline constexpr int COUNTED_FRAMES = 20;

// `frames` has frame(), baselineFrame() and a device with present(). Reports `counter` and
// `baselineCounter` (microseconds per frame) and "ratio" (the first over the second). Under
// callgrind it dumps "<counter>/N" and "<baselineCounter>/N" (N frames each) and times nothing.
template <typename Frames>
void timeFrameAgainstDirect(benchmark::State &state, Frames &frames, const char *counter,
                            const char *baselineCounter = "direct_us") {
    if (underCallgrind()) {
        const auto present = [&] { frames.device->present(); };
        countInstructions(counter, COUNTED_FRAMES, [&] { frames.frame(); }, present);
        countInstructions(baselineCounter, COUNTED_FRAMES, [&] { frames.baselineFrame(); }, present);
        for (auto _ : state) {
        }
        state.SetLabel("instructions counted, not timed");
        return;
    }
    using Clock = std::chrono::steady_clock;
    auto micros = [](Clock::time_point start) {
        return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    };
    double pipelineMicros = 0;
    double directMicros = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        for (int i = 0; i < FRAMES_PER_BATCH; ++i) frames.frame();
        pipelineMicros += micros(start);
        frames.device->present();
        start = Clock::now();
        for (int i = 0; i < FRAMES_PER_BATCH; ++i) frames.baselineFrame();
        directMicros += micros(start);
        frames.device->present();
    }
    const auto count = static_cast<double>(state.iterations()) * FRAMES_PER_BATCH;
    state.counters[counter] = pipelineMicros / count;
    state.counters[baselineCounter] = directMicros / count;
    state.counters["ratio"] = pipelineMicros / directMicros;
}

} // namespace ox::bench
