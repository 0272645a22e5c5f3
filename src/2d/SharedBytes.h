#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

namespace ox {

// A piece of memory another side (usually script) handed over: the owner that keeps it alive,
// where it starts and how long it is. Every native access goes through count() and at(), so a
// hostile length or offset never reaches past the bytes that were handed over.
struct SharedBytes {
    std::shared_ptr<void> owner;
    uint8_t *data{nullptr};
    uint32_t byteLength{0};

    bool empty() const { return data == nullptr || byteLength == 0; }
    // Whole elements of T the bytes hold.
    template <typename T>
    uint32_t count() const {
        return data ? byteLength / static_cast<uint32_t>(sizeof(T)) : 0;
    }
    // Element i of T; the caller has checked i < count<T>(). Copied, as the bytes may sit at
    // any offset script chose.
    template <typename T>
    T get(uint64_t i) const {
        T v;
        std::memcpy(&v, data + i * sizeof(T), sizeof(T));
        return v;
    }
    template <typename T>
    void set(uint64_t i, T v) {
        std::memcpy(data + i * sizeof(T), &v, sizeof(T));
    }
    // Whether elements [first, first + n) of T lie inside the bytes.
    template <typename T>
    bool holds(uint64_t first, uint64_t n) const {
        return first + n <= count<T>();
    }
};

} // namespace ox
