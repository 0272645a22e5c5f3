#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace mtl {

// A counting semaphore in the manner of dispatch semaphores: wait takes one unit (blocking while
// none is left), signal gives one back and wakes one waiter.
class DispatchSemaphore {
public:
    explicit DispatchSemaphore(int64_t value) : _value(value) {}
    DispatchSemaphore(const DispatchSemaphore &) = delete;
    DispatchSemaphore &operator=(const DispatchSemaphore &) = delete;

    void wait() {
        std::unique_lock lock(_mutex);
        _available.wait(lock, [this] { return _value > 0; });
        --_value;
    }
    // False when no unit came within the time-out.
    bool wait(std::chrono::nanoseconds timeout) {
        std::unique_lock lock(_mutex);
        if (!_available.wait_for(lock, timeout, [this] { return _value > 0; })) return false;
        --_value;
        return true;
    }
    // Notifies under the lock: a waiter that returns may destroy the semaphore right away.
    void signal() {
        std::lock_guard lock(_mutex);
        ++_value;
        _available.notify_one();
    }

private:
    std::mutex _mutex;
    std::condition_variable _available;
    int64_t _value;
};

} // namespace mtl
