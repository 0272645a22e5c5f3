#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>
#include <utility>

namespace ox::test {

// Runs fn on a thread of its own. A deadlocked scenario can be neither undone nor torn down, so
// one that does not end in time ends the test binary with a message naming it.
template <typename Fn>
void endsInTime(const char *what, Fn fn, std::chrono::seconds limit = std::chrono::seconds(20)) {
    std::packaged_task<void()> scenario(std::move(fn));
    std::future<void> ended = scenario.get_future();
    std::thread runner(std::move(scenario));
    if (ended.wait_for(limit) != std::future_status::ready) {
        std::fprintf(stderr, "%s: deadlock\n", what);
        std::abort();
    }
    runner.join();
}

} // namespace ox::test
