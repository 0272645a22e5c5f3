#pragma once

#include <atomic>

namespace ox {

// A failure that can last (memory that runs out, a window that gives no images): the caller
// reports it when it starts and when it ends, not each time it is met again. Safe to use from
// several threads: of concurrent failures exactly one sees the start.
class LastingFailure {
public:
    // True for the first failure of a run: the caller reports it.
    bool starts() { return !_failing.exchange(true, std::memory_order_relaxed); }
    // True for the first success after a run of failures: the caller reports that it ended.
    bool ends() { return _failing.load(std::memory_order_relaxed) && _failing.exchange(false, std::memory_order_relaxed); }

private:
    std::atomic<bool> _failing{false};
};

} // namespace ox
