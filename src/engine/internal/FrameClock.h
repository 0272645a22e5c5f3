#pragma once

#include <cstdint>

// The clock and the sleep the frame pacing uses, replaceable so the pacing can be checked
// against a clock that only moves when told to.
namespace ox::internal {

struct FrameClock {
    int64_t (*nowNs)(){nullptr};
    void (*sleepNs)(int64_t){nullptr};
};

FrameClock &frameClock();
// Puts the process-wide frame timing back to its state at process start.
void resetFrameTiming();

} // namespace ox::internal
