#include "renderer/gfx-metal/MTLGPUGarbageCollectionPool.h"

#include <utility>

namespace ox::gfx {

OXMTLGPUGarbageCollectionPool *OXMTLGPUGarbageCollectionPool::getInstance() {
    static OXMTLGPUGarbageCollectionPool pool;
    return &pool;
}

void OXMTLGPUGarbageCollectionPool::setFrameIndexSource(std::function<uint8_t()> source) {
    std::lock_guard lock(_mutex);
    _frameIndexSource = std::move(source);
}

void OXMTLGPUGarbageCollectionPool::collect(std::function<void()> release) {
    if (!release) return;
    std::lock_guard lock(_mutex);
    const uint32_t index = _frameIndexSource ? _frameIndexSource() % FRAME_COUNT : 0;
    _releaseQueues[index].push_back(std::move(release));
}

void OXMTLGPUGarbageCollectionPool::clear(uint32_t frameIndex) {
    if (frameIndex >= FRAME_COUNT) return;
    std::deque<std::function<void()>> due;
    {
        std::lock_guard lock(_mutex);
        due.swap(_releaseQueues[frameIndex]);
    }
    for (auto &release : due) release();
}

void OXMTLGPUGarbageCollectionPool::flush() {
    for (uint32_t i = 0; i < FRAME_COUNT; ++i) clear(i);
}

size_t OXMTLGPUGarbageCollectionPool::pendingCount(uint32_t frameIndex) {
    std::lock_guard lock(_mutex);
    return frameIndex < FRAME_COUNT ? _releaseQueues[frameIndex].size() : 0;
}

} // namespace ox::gfx
