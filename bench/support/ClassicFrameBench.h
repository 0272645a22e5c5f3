#pragma once

// The timed side of the classic-pipeline frame benchmarks: each runs its frame against its
// baseline over the same cases.
#include <benchmark/benchmark.h>

#include "support/ClassicFrameRig.h"
#include "support/FrameAgainstDirect.h"

namespace ox::bench {

// One classic pipeline's frame bench: `Frame` is built from (models, shadows, device, agent) and
// names in `problem` why it is not the frame measured.
template <typename Frame>
void runClassicFrame(benchmark::State &state, const char *counter) {
    Frame f(static_cast<size_t>(state.range(0)), state.range(1) != 0, new gfx::EmptyDevice(), state.range(2) != 0);
    if (!f.problem.empty()) {
        state.SkipWithError(f.problem.c_str());
        return;
    }
    timeFrameAgainstDirect(state, f, counter);
    state.counters["shadow_draws"] = static_cast<double>(f.rig.shadowDraws);
}

// The cases every classic frame bench runs: 1,000 and 10,000 models, without and with shadows,
// through the device agent (as the program runs) and straight to the no-op device, so that the
// ratio to the baseline shows with and without the agent's share.
inline void classicFrameCases(benchmark::internal::Benchmark *b) {
    b->ArgNames({"models", "shadows", "agent"})->Unit(benchmark::kMillisecond);
    for (int64_t models : {1000, 10000}) {
        for (int64_t shadows : {0, 1}) {
            for (int64_t agent : {1, 0}) b->Args({models, shadows, agent});
        }
    }
}

} // namespace ox::bench
