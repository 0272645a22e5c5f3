#pragma once

#include <cstddef>
#include <functional>
#include <utility>

namespace ox {

// Holder of an intrusively counted object: adds a reference on taking it, releases on letting go.
template <typename T>
class IntrusivePtr {
public:
    using element_type = T;

    IntrusivePtr() = default;
    IntrusivePtr(std::nullptr_t) {} // NOLINT(google-explicit-constructor)
    IntrusivePtr(T *p) : _ptr(p) { // NOLINT(google-explicit-constructor)
        if (_ptr) _ptr->addRef();
    }
    IntrusivePtr(const IntrusivePtr &other) : IntrusivePtr(other._ptr) {}
    template <typename U>
    IntrusivePtr(const IntrusivePtr<U> &other) : IntrusivePtr(other.get()) {} // NOLINT
    IntrusivePtr(IntrusivePtr &&other) noexcept : _ptr(std::exchange(other._ptr, nullptr)) {}
    ~IntrusivePtr() {
        if (_ptr) _ptr->release();
    }

    IntrusivePtr &operator=(const IntrusivePtr &other) { return *this = other._ptr; }
    IntrusivePtr &operator=(IntrusivePtr &&other) noexcept {
        IntrusivePtr(std::move(other)).swap(*this);
        return *this;
    }
    IntrusivePtr &operator=(T *p) {
        IntrusivePtr(p).swap(*this);
        return *this;
    }
    IntrusivePtr &operator=(std::nullptr_t) {
        reset();
        return *this;
    }

    void reset() { IntrusivePtr().swap(*this); }
    void swap(IntrusivePtr &other) noexcept { std::swap(_ptr, other._ptr); }

    T *get() const { return _ptr; }
    T &operator*() const { return *_ptr; }
    T *operator->() const { return _ptr; }
    explicit operator bool() const { return _ptr != nullptr; }
    operator T *() const { return _ptr; } // NOLINT(google-explicit-constructor)

private:
    T *_ptr{nullptr};
};

template <typename T, typename U>
bool operator==(const IntrusivePtr<T> &a, const IntrusivePtr<U> &b) { return a.get() == b.get(); }
template <typename T>
bool operator==(const IntrusivePtr<T> &a, std::nullptr_t) { return a.get() == nullptr; }
template <typename T>
bool operator==(const IntrusivePtr<T> &a, const T *b) { return a.get() == b; }

} // namespace ox

template <typename T>
struct std::hash<ox::IntrusivePtr<T>> {
    size_t operator()(const ox::IntrusivePtr<T> &p) const noexcept { return std::hash<T *>{}(p.get()); }
};
