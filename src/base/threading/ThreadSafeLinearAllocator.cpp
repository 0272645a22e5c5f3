#include "base/threading/ThreadSafeLinearAllocator.h"

#include <cstdlib>

#include "base/Log.h"

namespace ox {

namespace {
bool isPowerOfTwo(size_t v) { return v != 0 && (v & (v - 1)) == 0; }
} // namespace

ThreadSafeLinearAllocator::ThreadSafeLinearAllocator(size_t size, size_t alignment)
: _alignment(alignment) {
    if (alignment == 1) {
        _buffer = std::malloc(size);
    } else if (isPowerOfTwo(alignment)) {
        // aligned_alloc wants the size to be a multiple of the alignment.
        const size_t rounded = (size + alignment - 1) & ~(alignment - 1);
        if (rounded >= size) {
            _buffer = std::aligned_alloc(alignment, rounded);
        }
    }
    OX_FAIL_IF(_buffer == nullptr && size != 0, ,
               "ThreadSafeLinearAllocator: cannot allocate %zu bytes aligned to %zu", size, alignment);
    _capacity = size;
}

ThreadSafeLinearAllocator::~ThreadSafeLinearAllocator() { std::free(_buffer); }

void *ThreadSafeLinearAllocator::doAllocate(size_t size, size_t alignment) {
    if (size == 0 || _buffer == nullptr || !isPowerOfTwo(alignment)) {
        return nullptr;
    }
    const auto base = reinterpret_cast<uintptr_t>(_buffer);
    size_t used = _usedSize.load(std::memory_order_relaxed);
    for (;;) {
        const uintptr_t start = (base + used + alignment - 1) & ~(static_cast<uintptr_t>(alignment) - 1);
        const uintptr_t offset = start - base;
        if (offset > _capacity || size > _capacity - offset) {
            return nullptr;
        }
        if (_usedSize.compare_exchange_weak(used, offset + size, std::memory_order_relaxed)) {
            return reinterpret_cast<void *>(start);
        }
    }
}

} // namespace ox
