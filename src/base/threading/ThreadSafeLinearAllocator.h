#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace ox {

// One fixed block handed out front to back by a lock-free bump pointer; freed as a whole.
class ThreadSafeLinearAllocator final {
public:
    // The alignment aligns the block itself; each request brings its own.
    ThreadSafeLinearAllocator(size_t size, size_t alignment = 1);
    ~ThreadSafeLinearAllocator();
    ThreadSafeLinearAllocator(const ThreadSafeLinearAllocator &) = delete;
    ThreadSafeLinearAllocator &operator=(const ThreadSafeLinearAllocator &) = delete;

    template <typename T>
    T *allocate(size_t count, size_t alignment = alignof(T)) {
        if (count > SIZE_MAX / sizeof(T)) {
            return nullptr;
        }
        return static_cast<T *>(doAllocate(sizeof(T) * count, alignment));
    }

    // A piece of `size` bytes aligned to `alignment` (a power of two), or null when the size is 0,
    // the alignment is not a power of two or the piece does not fit. Any thread may call it.
    void *doAllocate(size_t size, size_t alignment);

    void *getBuffer() const noexcept { return _buffer; }
    size_t getCapacity() const noexcept { return _capacity; }
    size_t getBlockAlignment() const noexcept { return _alignment; }
    size_t getUsedSize() const noexcept { return _usedSize.load(std::memory_order_relaxed); }

private:
    void *_buffer{nullptr};
    size_t _capacity{0};
    size_t _alignment{1};
    std::atomic<size_t> _usedSize{0};
};

} // namespace ox
