#include "editor-support/middleware/IOBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/Log.h"

namespace ox::middleware {

IOBuffer::IOBuffer(size_t size) { resize(size, false); }

IOBuffer::~IOBuffer() { std::free(_buffer); }

bool IOBuffer::reserve(size_t n, bool keepContents) {
    if (n > MAX_BYTES || _writePos > MAX_BYTES - n) {
        _outRange = true;
        OX_LOGW("IOBuffer: refused to reserve %zu bytes past position %zu", n, _writePos);
        return false;
    }
    const size_t need = _writePos + n;
    const bool full = _maxSize != 0 && need > _maxSize;
    if (full && _fullCallback) _fullCallback();
    if (_bufferSize < need) {
        // Grown in single precision as the staging sizes were always computed; never below need.
        const auto grown = static_cast<size_t>(std::floor(static_cast<float>(need) * 1.25F));
        resize(std::min(std::max(grown, need), MAX_BYTES), keepContents);
        if (_resizeCallback) _resizeCallback();
    }
    return full;
}

void IOBuffer::resize(size_t newSize, bool keepContents) {
    if (newSize <= _bufferSize) return;
    auto *fresh = static_cast<uint8_t *>(std::calloc(newSize, 1));
    if (!fresh) {
        OX_LOGE("IOBuffer: no memory for %zu bytes", newSize);
        _outRange = true;
        return;
    }
    if (keepContents && _buffer) std::memcpy(fresh, _buffer, _bufferSize);
    std::free(_buffer);
    _buffer = fresh;
    _bufferSize = newSize;
    _outRange = false;
}

bool IOBuffer::checkSpace(size_t n) {
    if (_buffer && _writePos <= _bufferSize && n <= _bufferSize - _writePos) return true;
    _outRange = true;
    return false;
}

void IOBuffer::writeBytes(const void *bytes, size_t n) {
    if (!checkSpace(n)) return;
    if (n > 0) std::memcpy(_buffer + _writePos, bytes, n);
    _writePos += n;
}

bool IOBuffer::move(size_t n) {
    if (!checkSpace(n)) return false;
    _writePos += n;
    return true;
}

void IOBuffer::setCurPos(size_t pos) {
    if (pos > _bufferSize) {
        _outRange = true;
        return;
    }
    _writePos = pos;
}

void IOBuffer::setReadPos(size_t pos) {
    if (pos > _bufferSize) {
        _outRange = true;
        return;
    }
    _readPos = pos;
}

bool IOBuffer::read(void *out, size_t n) {
    if (!_buffer || _readPos > _bufferSize || n > _bufferSize - _readPos) {
        _outRange = true;
        std::memset(out, 0, n);
        return false;
    }
    std::memcpy(out, _buffer + _readPos, n);
    _readPos += n;
    return true;
}

float IOBuffer::readFloat32() {
    float v;
    read(&v, sizeof(v));
    return v;
}

uint32_t IOBuffer::readUint32() {
    uint32_t v;
    read(&v, sizeof(v));
    return v;
}

uint16_t IOBuffer::readUint16() {
    uint16_t v;
    read(&v, sizeof(v));
    return v;
}

} // namespace ox::middleware
