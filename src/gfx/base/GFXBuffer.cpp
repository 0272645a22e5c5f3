#include "gfx/base/GFXBuffer.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/Log.h"

namespace ox::gfx {

Buffer::Buffer() : GFXObject(ObjectType::BUFFER) {}

Buffer::~Buffer() = default;

void Buffer::initialize(const BufferInfo &info) {
    cancelDeferredDestroy();
    _data.reset(); // a host copy of a previous size must not outlive it
    _usage = info.usage;
    _memUsage = info.memUsage;
    // A refused size leaves an empty buffer that can still be resized to one the device holds.
    BufferInfo accepted = info;
    if (!fitsDevice(info.size)) accepted.size = 0;
    _size = accepted.size;
    _flags = info.flags;
    _stride = info.stride != 0 ? info.stride : 1;
    _count = _size / _stride;

    doInit(accepted);

    if (hasFlag(_flags, BufferFlagBit::HOST_STAGING) && getStagingAddress() == nullptr) {
        _data = std::make_unique<uint8_t[]>(_size); // value-initialised: zero-filled
    }
}

void Buffer::initialize(const BufferViewInfo &info) {
    cancelDeferredDestroy();
    OX_FAIL_IF(!info.buffer, , "Buffer view needs a buffer to view");
    _usage = info.buffer->getUsage();
    _memUsage = info.buffer->getMemUsage();
    _flags = info.buffer->getFlags();
    _offset = info.offset;
    _stride = _size = info.range;
    _count = 1;
    _isBufferView = true;
    HeldReferences viewed;
    if (info.buffer != this) viewed.hold(info.buffer); // a view of itself would never end
    _viewed = std::move(viewed);

    doInit(info);
}

void Buffer::resize(uint32_t size) {
    if (size == _size || !fitsDevice(size)) return;
    // A buffer that was never initialised has no stride yet; count its elements as bytes.
    const uint32_t count = size / (_stride != 0 ? _stride : 1);
    doResize(size, count);
    if (_data) {
        // The host copy follows the size, so that writes checked against the new size stay inside it.
        auto resized = std::make_unique<uint8_t[]>(size);
        std::memcpy(resized.get(), _data.get(), std::min(size, _size));
        _data = std::move(resized);
    }
    _size = size;
    _count = count;
}

void Buffer::destroy() {
    if (deferDestroy()) return;
    doDestroy();
    _stride = _count = _size = _offset = 0;
    _viewed.clear();
}

bool Buffer::write(const uint8_t *data, uint32_t offset, uint32_t size) const {
    uint8_t *dst = getStagingAddress();
    if (!dst) return false;
    // Summed in 64 bits so that a huge offset cannot wrap around into range.
    OX_FAIL_IF(static_cast<uint64_t>(offset) + size > _size, false,
               "Buffer write out of range: offset %u + size %u exceeds buffer size %u", offset, size, _size);
    if (size != 0) std::memcpy(dst + offset, data, size);
    return true;
}

bool Buffer::fitsDevice(uint32_t size) const {
    const uint32_t limit = getMaxSize();
    OX_FAIL_IF(size > limit, false, "Buffer size %u refused: the device holds at most %u bytes in one such buffer",
               size, limit);
    return true;
}

bool Buffer::isUpdateSizeValid(uint32_t size) const {
    OX_FAIL_IF(size > _size, false, "Buffer update out of range: size %u exceeds buffer size %u", size, _size);
    return true;
}

} // namespace ox::gfx
