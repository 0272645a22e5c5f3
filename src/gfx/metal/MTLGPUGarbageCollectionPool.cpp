#include "gfx/metal/MTLGPUGarbageCollectionPool.h"

#include "base/ProcessLifetime.h"

namespace ox::gfx {

namespace {

// A command buffer that failed before reaching the GPU has nothing in flight.
bool leftTheLayer(const mtl::CommandBuffer &commandBuffer) {
    const mtl::CommandBufferStatus status = commandBuffer.status();
    return status == mtl::CommandBufferStatus::Completed || status == mtl::CommandBufferStatus::Error;
}

} // namespace

OXMTLGPUGarbageCollectionPool *OXMTLGPUGarbageCollectionPool::getInstance() {
    static ProcessLifetime<OXMTLGPUGarbageCollectionPool> pool;
    return &*pool;
}

void OXMTLGPUGarbageCollectionPool::setSerialSource(std::function<uint64_t()> nextSerial) {
    std::lock_guard lock(_mutex);
    _serialSource = std::move(nextSerial);
}

void OXMTLGPUGarbageCollectionPool::collect(std::function<void()> release) {
    if (!release) return;
    {
        std::lock_guard lock(_mutex);
        if (_serialSource) {
            _releases.collect(_serialSource(), std::move(release));
            return;
        }
    }
    release();
}

void OXMTLGPUGarbageCollectionPool::collect(mtl::CommandBuffer *committed, UsedObjects &used) {
    if (used.empty()) return;
    std::lock_guard lock(_mutex);
    const uint64_t serial = committed ? committed->serial() : 0;
    if (!committed || serial != 0 || leftTheLayer(*committed)) {
        _releases.collect(serial, used);
        return;
    }
    _awaitingSerial.emplace_back(committed, std::move(used));
}

void OXMTLGPUGarbageCollectionPool::fileScheduledLocked() {
    size_t kept = 0;
    for (size_t i = 0; i < _awaitingSerial.size(); ++i) {
        auto &[commandBuffer, used] = _awaitingSerial[i];
        const uint64_t serial = commandBuffer->serial();
        if (serial != 0 || leftTheLayer(*commandBuffer)) {
            _releases.collect(serial, used);
        } else if (kept != i) {
            _awaitingSerial[kept++] = std::move(_awaitingSerial[i]);
        } else {
            ++kept;
        }
    }
    _awaitingSerial.resize(kept);
}

void OXMTLGPUGarbageCollectionPool::releaseCompleted(uint64_t completedSerial) {
    {
        std::lock_guard lock(_mutex);
        if (!_awaitingSerial.empty()) fileScheduledLocked();
    }
    _releases.releaseUpTo(completedSerial);
}

void OXMTLGPUGarbageCollectionPool::flush() {
    while (pendingCount() > 0) {
        {
            std::lock_guard lock(_mutex);
            for (auto &[commandBuffer, used] : _awaitingSerial) _releases.collect(0, used);
            _awaitingSerial.clear();
        }
        _releases.releaseAll();
    }
}

size_t OXMTLGPUGarbageCollectionPool::pendingCount() {
    std::lock_guard lock(_mutex);
    return _releases.pendingCount() + _awaitingSerial.size();
}

} // namespace ox::gfx
