#pragma once

// The device's frames told by the one clock the Metal layer keeps, its submission timeline: a
// frame has completed once the timeline has passed the present that ends it. The layer hands the
// present to the GPU behind everything enqueued before it on the device's queue, so by then every
// submission that recorded during the frame has completed too. Per-frame memory (buffer slices,
// staging pools) is reused and frames are paced by this, and by nothing else.

#include "layers/metal/Metal.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

namespace ox::gfx {

// Frames that may be recorded or run at once; one buffer slice and one staging pool each.
inline constexpr uint32_t FRAMES_IN_FLIGHT = 3;

class OXMTLFrameClock {
public:
    // Forgets every frame: the next one recorded is frame 0, on this device's timeline.
    void start(mtl::Device *device);
    // Lets go of the device once every frame presented has completed; none is in flight after.
    void stop();

    // Frames counted from 0 since start: the one being recorded.
    uint64_t frameNumber() const { return _frameNumber.load(std::memory_order_acquire); }
    // The frame being recorded ends with `present`, committed or about to be; the next begins.
    // Null for a frame that could not present: nothing of it is in flight.
    void presented(mtl::Ref<mtl::CommandBuffer> present);
    // The completion handler of a present: wakes those waiting for frames, with the serial the
    // timeline is about to report.
    void presentCompleted(const mtl::CommandBuffer &present);

    // How many frames have completed; frames complete in order.
    uint64_t completedFrames();
    // Waits until `count` frames have completed, or `timeout` has passed (false).
    bool waitForCompletedFrames(uint64_t count, std::chrono::nanoseconds timeout);

private:
    // The latest serial the timeline has passed or is about to.
    uint64_t passedSerial() const;
    // Takes the frames the timeline has passed off the front; the lock is held.
    void advanceLocked();

    struct InFlight {
        uint64_t frame;
        mtl::Ref<mtl::CommandBuffer> present;
    };
    std::atomic<mtl::Device *> _device{nullptr};
    std::mutex _mutex;
    std::condition_variable _changed;
    std::deque<InFlight> _inFlight;
    std::atomic<uint64_t> _frameNumber{0};
    std::atomic<uint64_t> _completed{0};
    // The latest serial a present's completion handler reported: the timeline reaches it as soon
    // as the handlers have run.
    std::atomic<uint64_t> _reportedSerial{0};
    // The timeline serial the frames were last checked against.
    std::atomic<uint64_t> _checkedSerial{0};
};

} // namespace ox::gfx
