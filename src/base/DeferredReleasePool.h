#pragma once

#include "base/RefCounted.h"

namespace ox {

// Takes over references that must not be dropped in the middle of a finalizer or callback
// and drops them all once per frame.
class DeferredReleasePool {
public:
    // Hands one of the caller's references over to the list (no reference is added).
    static void add(RefCounted *object);
    // Releases every entry once, in order. Objects added while clearing wait for the next clear.
    static void clear();
    static bool contains(RefCounted *object);
    static void dump();
};

} // namespace ox
