#pragma once

#include <chrono>
#include <thread>

#include "base/Scheduler.h"

namespace ox::test {

// Runs the scheduler's engine-thread queue until pred holds; false when limit passes first.
template <typename Pred>
bool pumpUntil(Scheduler &scheduler, Pred &&pred, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        scheduler.runFunctionsToBePerformedInOrvixThread();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace ox::test
