#include "gfx/agent/BufferAgent.h"

#include <cstdlib>
#include <cstring>

#include "base/Log.h"
#include "gfx/agent/DeviceAgent.h"

namespace ox::gfx {

namespace {
bool needsStaging(BufferFlagBit flags, MemoryUsageBit memUsage, uint32_t size) {
    return hasFlag(flags, BufferFlagBit::HOST_STAGING) ||
           (hasFlag(memUsage, MemoryUsageBit::HOST) && size > BufferAgent::QUEUE_PAYLOAD_LIMIT);
}
} // namespace

BufferAgent::BufferAgent(Buffer *actor) : ResourceAgent(actor) {}

BufferAgent::~BufferAgent() {
    // The actor may still read the staging array in messages written before this one.
    placeOrRun<labels::BufferDestruct>(deviceMessageQueue(),
                                       [actor = _actor, staging = std::move(_stagingBuffer)] { dropActor(actor); });
    _actor = nullptr;
}

bool BufferAgent::before(labels::BufferInit, const BufferInfo & /*info*/) {
    _stagingBuffer.reset();
    if (needsStaging(_flags, _memUsage, _size)) {
        _stagingBuffer = std::make_unique<uint8_t[]>(static_cast<size_t>(_size) * 2); // zero-filled
    }
    return true;
}

bool BufferAgent::before(labels::BufferResize, uint32_t size, uint32_t /*count*/) {
    if (_stagingBuffer) {
        // Freed on the render thread, after every earlier message that may read it.
        placeOrRun<labels::BufferFreeStagingBuffer>(deviceMessageQueue(), [staging = std::move(_stagingBuffer)] {});
    }
    if (needsStaging(_flags, _memUsage, size)) {
        _stagingBuffer = std::make_unique<uint8_t[]>(static_cast<size_t>(size) * 2);
    }
    return true;
}

void BufferAgent::doDestroy() {
    placeOrRun<labels::BufferDestroy>(deviceMessageQueue(),
                                      [actor = _actor, staging = std::move(_stagingBuffer)] { actor->destroy(); });
}

uint32_t BufferAgent::getMaxSize() const {
    // The backend's limits, copied when the device agent started.
    const DeviceAgent *device = DeviceAgent::getInstance();
    return device ? device->getMaxBufferSize(_memUsage) : UINT32_MAX;
}

uint8_t *BufferAgent::getStagingAddress() const {
    if (!_stagingBuffer) {
        return nullptr;
    }
    const DeviceAgent *device = DeviceAgent::getInstance();
    return _stagingBuffer.get() + static_cast<size_t>(_size) * (device ? device->getCurrentIndex() : 0);
}

void BufferAgent::getActorBuffer(const BufferAgent *buffer, MessageQueue *queue, uint32_t size, uint8_t **out,
                                 bool *needsFree) {
    if (size > buffer->getSize()) {
        // Past the buffer: the backend would refuse it, so it is not copied or sent.
        *out = nullptr;
    } else if (uint8_t *staging = buffer->getStagingAddress()) {
        *out = staging;
    } else if (queue && size <= QUEUE_PAYLOAD_LIMIT) {
        *out = queue->allocate<uint8_t>(size);
    } else {
        // Large payloads, and every payload once the device (and its queue) is gone.
        *out = static_cast<uint8_t *>(std::malloc(size));
        *needsFree = *out != nullptr;
    }
}

void BufferAgent::update(const void *data, uint32_t size) {
    OX_FAIL_IF(!data && size > 0, , "Buffer update of %u bytes has no data", size);
    MessageQueue *queue = deviceMessageQueue();
    uint8_t *payload = nullptr;
    bool needsFree = false;
    getActorBuffer(this, queue, size, &payload, &needsFree);
    OX_FAIL_IF(!payload, ,
               "Buffer update of %u bytes does not fit buffer %u (%u bytes)", size, getObjectID(), getSize());
    if (size > 0) std::memcpy(payload, data, size);
    placeOrRun<labels::BufferUpdate>(queue, [actor = _actor, payload, size, needsFree] {
        actor->update(payload, size);
        if (needsFree) {
            std::free(payload);
        }
    });
}

void BufferAgent::flush(const uint8_t *data) {
    placeOrRun<labels::BufferUpdate>(deviceMessageQueue(),
                                     [actor = _actor, data, size = _size] { actor->update(data, size); });
}

} // namespace ox::gfx
