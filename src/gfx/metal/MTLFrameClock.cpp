#include "gfx/metal/MTLFrameClock.h"

#include <algorithm>
#include <utility>

namespace ox::gfx {

void OXMTLFrameClock::start(mtl::Device *device) {
    std::lock_guard lock(_mutex);
    _device = device;
    _inFlight.clear();
    _frameNumber = 0;
    _completed = 0;
    _reportedSerial = 0;
    _checkedSerial = 0;
}

void OXMTLFrameClock::stop() {
    std::lock_guard lock(_mutex);
    _device = nullptr;
    _inFlight.clear();
    _completed = _frameNumber.load();
}

void OXMTLFrameClock::presented(mtl::Ref<mtl::CommandBuffer> present) {
    std::lock_guard lock(_mutex);
    const uint64_t frame = _frameNumber.load(std::memory_order_relaxed);
    if (present) _inFlight.push_back({frame, std::move(present)});
    _frameNumber.store(frame + 1, std::memory_order_release);
    advanceLocked();
}

void OXMTLFrameClock::presentCompleted(const mtl::CommandBuffer &present) {
    std::lock_guard lock(_mutex);
    const uint64_t serial = present.serial();
    if (serial > _reportedSerial.load(std::memory_order_relaxed)) {
        _reportedSerial.store(serial, std::memory_order_release);
    }
    _changed.notify_all();
}

uint64_t OXMTLFrameClock::passedSerial() const {
    const mtl::Device *device = _device.load(std::memory_order_acquire);
    return std::max(device ? device->completedSerial() : 0, _reportedSerial.load(std::memory_order_acquire));
}

void OXMTLFrameClock::advanceLocked() {
    const uint64_t passed = passedSerial();
    _checkedSerial.store(passed, std::memory_order_release);
    while (!_inFlight.empty()) {
        const mtl::CommandBuffer &present = *_inFlight.front().present;
        const uint64_t serial = present.serial();
        // A present that never reached the GPU has nothing in flight.
        const bool done = serial != 0 ? serial <= passed : present.status() == mtl::CommandBufferStatus::Error;
        if (!done) break;
        _inFlight.pop_front();
    }
    _completed.store(_inFlight.empty() ? _frameNumber.load(std::memory_order_relaxed) : _inFlight.front().frame,
                     std::memory_order_release);
}

uint64_t OXMTLFrameClock::completedFrames() {
    // Asked at every write of a host-visible buffer: only a timeline that moved is looked at.
    if (passedSerial() != _checkedSerial.load(std::memory_order_acquire)) {
        std::lock_guard lock(_mutex);
        advanceLocked();
    }
    return _completed.load(std::memory_order_acquire);
}

bool OXMTLFrameClock::waitForCompletedFrames(uint64_t count, std::chrono::nanoseconds timeout) {
    // Woken by present completions; a present that waits behind open work is only looked at again.
    constexpr auto LOOK_AGAIN = std::chrono::milliseconds(2);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(_mutex);
    for (;;) {
        advanceLocked();
        if (_completed.load(std::memory_order_relaxed) >= count) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        _changed.wait_until(lock, std::min(deadline, now + LOOK_AGAIN));
    }
}

} // namespace ox::gfx
