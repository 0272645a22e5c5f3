#include "base/Data.h"

#include <cstdlib>
#include <cstring>

namespace ox {

const Data Data::NULL_DATA;

Data::Data(const Data &other) { copy(other._bytes, other._size); }

Data::Data(Data &&other) noexcept : _bytes(other._bytes), _size(other._size) {
    other._bytes = nullptr;
    other._size = 0;
}

Data::~Data() { clear(); }

Data &Data::operator=(const Data &other) {
    if (this != &other) {
        copy(other._bytes, other._size);
    }
    return *this;
}

Data &Data::operator=(Data &&other) noexcept {
    move(other);
    return *this;
}

void Data::move(Data &other) {
    if (this == &other) {
        // Taking one's own buffer leaves nothing behind.
        clear();
        return;
    }
    clear();
    _bytes = other._bytes;
    _size = other._size;
    other._bytes = nullptr;
    other._size = 0;
}

void Data::copy(const unsigned char *bytes, uint32_t size) {
    clear();
    if (size == 0 || bytes == nullptr) {
        return;
    }
    _bytes = static_cast<unsigned char *>(malloc(size));
    if (_bytes == nullptr) {
        return;
    }
    memcpy(_bytes, bytes, size);
    _size = size;
}

void Data::fastSet(unsigned char *bytes, uint32_t size) {
    if (bytes == _bytes) {
        _size = size;
        return;
    }
    clear();
    _bytes = bytes;
    _size = size;
}

bool Data::resize(uint32_t size) {
    if (size == _size) {
        return true;
    }
    if (size == 0) {
        clear();
        return true;
    }
    auto *grown = static_cast<unsigned char *>(realloc(_bytes, size));
    if (grown == nullptr) {
        // The old block is still valid; keep it rather than lose the content.
        return false;
    }
    _bytes = grown;
    _size = size;
    return true;
}

unsigned char *Data::takeBuffer(uint32_t *size) {
    unsigned char *bytes = _bytes;
    if (size != nullptr) {
        *size = _size;
    }
    _bytes = nullptr;
    _size = 0;
    return bytes;
}

void Data::clear() {
    free(_bytes);
    _bytes = nullptr;
    _size = 0;
}

} // namespace ox
