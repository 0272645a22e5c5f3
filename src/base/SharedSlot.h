#pragma once

#include <mutex>
#include <utility>

namespace ox {

// A process-wide value that any thread may read or replace: reads hand out a copy, so callers
// use it without the lock held. Made with `new` and never destroyed, because threads and
// destructors that run while the process exits may still read it.
template <typename T>
class SharedSlot {
public:
    static SharedSlot &make() { return *new SharedSlot; }

    T get() {
        std::lock_guard<std::mutex> lock(_mutex);
        return _value;
    }
    void set(T value) {
        std::lock_guard<std::mutex> lock(_mutex);
        _value = std::move(value);
    }
    // Copies one part of the value under the lock.
    template <typename Part>
    Part get(Part T::*part) {
        std::lock_guard<std::mutex> lock(_mutex);
        return _value.*part;
    }

private:
    SharedSlot() = default;

    std::mutex _mutex;
    T _value{};
};

} // namespace ox
