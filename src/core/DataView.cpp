#include "core/DataView.h"

#include <algorithm>
#include <cstring>

#include "base/Log.h"

namespace ox {

namespace {
#define OX_DATAVIEW_INT_KINDS(X) X(Uint8, uint8_t) X(Uint16, uint16_t) X(Uint32, uint32_t) X(Int8, int8_t) X(Int16, int16_t) X(Int32, int32_t)
} // namespace

const std::unordered_map<std::string, DataView::IntReader> DataView::intReaderMap{
#define OX_READER(Name, Type) \
    {"get" #Name, [](const DataView &v, uint32_t i) { return static_cast<int32_t>(v.get##Name(i)); }},
    OX_DATAVIEW_INT_KINDS(OX_READER)
#undef OX_READER
};

const std::unordered_map<std::string, DataView::IntWriter> DataView::intWritterMap{
#define OX_WRITER(Name, Type) \
    {"set" #Name, [](DataView &v, uint32_t i, int32_t value) { v.set##Name(i, static_cast<Type>(value)); }},
    OX_DATAVIEW_INT_KINDS(OX_WRITER)
#undef OX_WRITER
};

DataView::DataView(ArrayBuffer *buffer, uint32_t byteOffset) {
    assign(buffer);
    _byteOffset = byteOffset;
    if (!buffer) _byteEndPos = byteOffset;
}

void DataView::assign(ArrayBuffer *buffer) {
    _buffer = buffer;
    _data = buffer ? buffer->getData() : nullptr;
    _byteOffset = 0;
    _byteEndPos = buffer ? buffer->byteLength() : 0;
}

void DataView::assign(ArrayBuffer *buffer, uint32_t byteOffset, uint32_t byteLength) {
    _buffer = buffer;
    _data = buffer ? buffer->getData() : nullptr;
    _byteOffset = byteOffset;
    // Kept in 32 bits as the view records it; at() checks the true sum in 64 bits.
    const uint64_t end = uint64_t{byteOffset} + byteLength;
    _byteEndPos = end > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(end);
}

uint8_t *DataView::at(uint32_t index, uint32_t size) const {
    const uint64_t position = uint64_t{_byteOffset} + index;
    // The buffer may have been reset since the view was made: its current length also bounds.
    const uint64_t limit = _buffer && _buffer->getData() == _data ? std::min<uint64_t>(_byteEndPos, _buffer->byteLength()) : 0;
    OX_FAIL_IF(!_data || position + size > limit, nullptr,
               "DataView: %u bytes at %llu lie outside the view", size, static_cast<unsigned long long>(position));
    return _data + position;
}

template <typename T>
T DataView::read(uint32_t index) const {
    T value{};
    if (const uint8_t *p = at(index, sizeof(T))) std::memcpy(&value, p, sizeof(T));
    return value;
}

template <typename T>
void DataView::write(uint32_t index, T value) {
    if (uint8_t *p = at(index, sizeof(T))) std::memcpy(p, &value, sizeof(T));
}

// The getters and setters in the header use these.
#define OX_INSTANTIATE(Type)                                 \
    template Type DataView::read<Type>(uint32_t) const;      \
    template void DataView::write<Type>(uint32_t, Type);
OX_INSTANTIATE(uint8_t)
OX_INSTANTIATE(uint16_t)
OX_INSTANTIATE(uint32_t)
OX_INSTANTIATE(int8_t)
OX_INSTANTIATE(int16_t)
OX_INSTANTIATE(int32_t)
OX_INSTANTIATE(float)
#undef OX_INSTANTIATE

} // namespace ox
