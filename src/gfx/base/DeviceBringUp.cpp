#include "gfx/base/DeviceBringUp.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "base/ElapsedTime.h"
#include "base/Log.h"
#include "gfx/base/GFXDevice.h"

namespace ox::gfx {

std::atomic<bool> Device::bringUpPending{false};

namespace {

using Clock = std::chrono::steady_clock;

struct Gate {
    std::mutex mutex;
    std::condition_variable done;
    bool pending{false};
    bool expected{false};
    bool gaveUp{false};
    std::chrono::milliseconds limit{0};
};

Gate &gate() {
    static Gate g;
    return g;
}

thread_local bool tOnBringUpThread = false;

} // namespace

void DeviceBringUpGate::begin(uint32_t waitLimitMs) {
    Gate &g = gate();
    std::lock_guard<std::mutex> lock(g.mutex);
    g.pending = true;
    g.expected = false;
    g.gaveUp = false;
    g.limit = std::chrono::milliseconds(waitLimitMs);
    Device::bringUpPending.store(true, std::memory_order_release);
}

void DeviceBringUpGate::expect() {
    Gate &g = gate();
    std::lock_guard<std::mutex> lock(g.mutex);
    g.expected = true;
}

void DeviceBringUpGate::enterBringUpThread() { tOnBringUpThread = true; }

void DeviceBringUpGate::end() {
    Gate &g = gate();
    {
        std::lock_guard<std::mutex> lock(g.mutex);
        g.pending = false;
        Device::bringUpPending.store(false, std::memory_order_release);
    }
    g.done.notify_all();
    tOnBringUpThread = false;
}

bool DeviceBringUpGate::pending() {
    Gate &g = gate();
    std::lock_guard<std::mutex> lock(g.mutex);
    return g.pending;
}

bool DeviceBringUpGate::wait() {
    if (tOnBringUpThread) return true;
    Gate &g = gate();
    std::unique_lock<std::mutex> lock(g.mutex);
    if (!g.pending) return true;
    if (g.gaveUp || !g.expected) return false;
    const Clock::time_point start = Clock::now();
    if (g.done.wait_for(lock, g.limit, [&g] { return !g.pending; })) {
        OX_LOGD("Start-up: waited %.1f ms for the graphics device", msSince(start));
        return true;
    }
    // Once: a stuck driver must not stall every later call for the full limit again.
    g.gaveUp = true;
    OX_LOGE("The graphics device was not ready after %lld ms: going on without it until it is",
            static_cast<long long>(g.limit.count()));
    return false;
}

Device *Device::instanceWhenUp() {
    if (tOnBringUpThread) return instance;
    // The device is published under the gate's lock, so reading it after a wait that succeeded
    // is ordered after its making; until then there is none to see.
    return DeviceBringUpGate::wait() ? instance : nullptr;
}

} // namespace ox::gfx
