#pragma once

#include "layers/metal/DispatchSemaphore.h"

namespace ox::test {

// Captured by a completed handler, so released on the completion thread after the handlers ran:
// it says when that thread gets there and keeps it there until the test lets it go.
struct HeldRelease {
    HeldRelease(mtl::DispatchSemaphore &going, mtl::DispatchSemaphore &release) : going(going), release(release) {}
    ~HeldRelease() {
        going.signal();
        release.wait();
    }
    mtl::DispatchSemaphore &going;
    mtl::DispatchSemaphore &release;
};

} // namespace ox::test
