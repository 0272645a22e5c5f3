#include "core/assets/BufferBlob.h"

#include <cstring>
#include <limits>

#include "base/Log.h"

namespace ox {

void BufferBlob::setNextAlignment(uint32_t align) {
    if (align == 0) return;
    const uint64_t remainder = _length % align;
    if (remainder != 0) _length += align - remainder;
}

void BufferBlob::addBuffer(const uint8_t *bytes, uint32_t length) {
    Block block{_length, {}};
    if (bytes && length > 0) block.bytes.assign(bytes, bytes + length);
    _length += length;
    _blocks.push_back(std::move(block));
}

void BufferBlob::addBuffer(const ArrayBuffer *buffer) {
    if (buffer) addBuffer(buffer->getData(), buffer->byteLength());
}

void BufferBlob::addBuffer(std::vector<uint8_t> &&bytes) {
    const uint64_t length = bytes.size();
    _blocks.push_back(Block{_length, std::move(bytes)});
    _length += length;
}

ArrayBuffer *BufferBlob::getCombined() const {
    OX_FAIL_IF(_length > std::numeric_limits<uint32_t>::max(), nullptr,
               "BufferBlob: %llu bytes do not fit one array buffer", static_cast<unsigned long long>(_length));
    auto *combined = new ArrayBuffer(static_cast<uint32_t>(_length));
    combined->addRef();
    if (combined->byteLength() != _length) {
        OX_LOGE("BufferBlob: no array buffer of %llu bytes", static_cast<unsigned long long>(_length));
        combined->release();
        return nullptr;
    }
    for (const auto &block : _blocks) {
        if (!block.bytes.empty()) std::memcpy(combined->getData() + block.offset, block.bytes.data(), block.bytes.size());
    }
    return combined;
}

} // namespace ox
