#pragma once

// The device may be brought up on a thread of its own while the main thread opens the window and
// starts the script engine. From begin() to expect() the device is not there yet for anyone else:
// Device::getInstance() answers null on other threads, as it did before any device was made.
// From expect() to end() it waits until the device (or none) is final, so a caller sees the
// device it would have seen had the device been made first. The wait is bounded: past the limit
// it is logged and callers get null at once until the device is final, instead of hanging on a
// stuck driver.

#include <cstdint>

namespace ox::gfx {

class DeviceBringUpGate {
public:
    // Opens a bring-up; `waitLimitMs` bounds the waiting of all callers together.
    static void begin(uint32_t waitLimitMs);
    // From now on callers wait for the device instead of seeing none.
    static void expect();
    // On the bring-up thread: its own getInstance() answers at once with the device being made.
    static void enterBringUpThread();
    // On the bring-up thread, as its last step: the device is final and the waiters go on.
    static void end();
    // Waits (within the limit) until the device is final; false when it is not final yet.
    static bool wait();
    static bool pending();
};

} // namespace ox::gfx
