#pragma once

#include <new>
#include <utility>

namespace ox {

// A static object that is never destroyed. The engine is torn down on every exit path, also from
// inside exit() called by a library, when the exit handlers have already ended the statics made
// after the application: a registry that teardown reaches (the device's, the engine's, script's)
// is kept in one of these, so that it is there for as long as the process runs.
template <typename T>
class ProcessLifetime {
public:
    template <typename... Args>
    explicit ProcessLifetime(Args &&...args) {
        new (_storage) T(std::forward<Args>(args)...);
    }
    ProcessLifetime(const ProcessLifetime &) = delete;
    ProcessLifetime &operator=(const ProcessLifetime &) = delete;

    T &get() { return *std::launder(reinterpret_cast<T *>(_storage)); }
    T &operator*() { return get(); }
    T *operator->() { return &get(); }

private:
    alignas(T) unsigned char _storage[sizeof(T)];
};

} // namespace ox
