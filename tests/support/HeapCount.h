#pragma once

// Counts every operator new of the program: include this in exactly one source file of a test or
// benchmark program, which then reads heapAllocations() before and after the work it watches.
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace ox::test {
inline std::atomic<size_t> heapAllocationCount{0};
inline size_t heapAllocations() { return heapAllocationCount.load(std::memory_order_relaxed); }
// Counting costs a locked add per allocation: a benchmark switches it off around timed work
// that allocates and that it does not count.
inline std::atomic<bool> heapCounting{true};
} // namespace ox::test

void *operator new(std::size_t size) {
    if (ox::test::heapCounting.load(std::memory_order_relaxed)) {
        ox::test::heapAllocationCount.fetch_add(1, std::memory_order_relaxed);
    }
    if (void *p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// The replacements pair malloc with free throughout; GCC sees only half of each pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t /*size*/) noexcept { std::free(p); }
#pragma GCC diagnostic pop
