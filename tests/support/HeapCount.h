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

namespace ox::test {
inline void *countedMalloc(std::size_t size) noexcept {
    if (heapCounting.load(std::memory_order_relaxed)) heapAllocationCount.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
} // namespace ox::test

void *operator new(std::size_t size) {
    if (void *p = ox::test::countedMalloc(size)) return p;
    throw std::bad_alloc();
}
// Replaced too, although the library's own goes through the one above: a sanitizer's does not,
// and what it allocates would reach the free() below.
void *operator new(std::size_t size, const std::nothrow_t & /*tag*/) noexcept { return ox::test::countedMalloc(size); }
// The replacements pair malloc with free throughout; GCC sees only half of each pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t /*size*/) noexcept { std::free(p); }
void operator delete(void *p, const std::nothrow_t & /*tag*/) noexcept { std::free(p); }
#pragma GCC diagnostic pop
