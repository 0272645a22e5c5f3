#pragma once

// Releases of Metal objects that a frame in flight may still read, run once that frame's GPU
// work has completed.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace ox::gfx {

class OXMTLGPUGarbageCollectionPool {
public:
    static constexpr uint32_t FRAME_COUNT = 3;

    static OXMTLGPUGarbageCollectionPool *getInstance();

    void setFrameIndexSource(std::function<uint8_t()> source);
    // Files the release under the frame being recorded.
    void collect(std::function<void()> release);
    // Runs the releases of one frame, oldest first; an index out of range does nothing.
    void clear(uint32_t frameIndex);
    void flush();
    size_t pendingCount(uint32_t frameIndex);

private:
    // The recording thread collects while the completion thread clears another frame's queue;
    // the lock covers the queues only, never a release that runs.
    std::mutex _mutex;
    std::function<uint8_t()> _frameIndexSource;
    std::array<std::deque<std::function<void()>>, FRAME_COUNT> _releaseQueues;
};

} // namespace ox::gfx
