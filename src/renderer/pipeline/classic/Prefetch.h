#pragma once
// Cache-line requests for the loops that walk objects scattered over the heap.

namespace ox::pipeline {

// Asks for the cache line at `address`. The empty asm uses the address after the prefetch: without
// a use, dead-code elimination drops prefetches of addresses loaded inside a loop.
inline void prefetchLine(const void *address) {
    __builtin_prefetch(address);
    asm volatile("" : : "r"(address));
}

} // namespace ox::pipeline
