#pragma once

#include <chrono>

namespace ox {

// Milliseconds since `start` on the steady clock, for log lines that time a phase.
inline double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace ox
