#pragma once

#include <climits>
#include <semaphore>

namespace ox {

// Counting semaphore: one thread waits, others signal.
class Semaphore final {
public:
    Semaphore() : Semaphore(0) {}
    explicit Semaphore(int initialCount) : _semaphore(initialCount > 0 ? initialCount : 0) {}
    Semaphore(const Semaphore &) = delete;
    Semaphore &operator=(const Semaphore &) = delete;

    // Blocks until the count is positive, then decrements it.
    void wait() { _semaphore.acquire(); }
    // Raises the count by `count`; nothing for 0 or less.
    void signal(int count = 1) {
        if (count > 0) {
            _semaphore.release(count);
        }
    }

private:
    std::counting_semaphore<INT_MAX> _semaphore;
};

// One-shot signal between two threads.
template <typename T>
class Event final {
public:
    void signal() { _syncObject.signal(1); }
    void wait() { _syncObject.wait(); }

private:
    T _syncObject{0};
};

} // namespace ox
