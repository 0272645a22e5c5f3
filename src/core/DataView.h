#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "core/ArrayBuffer.h"

namespace ox {

// Little-endian numbers at byte positions of an ArrayBuffer, unaligned. Every access checks
// offset + index + size against the view's end and the buffer's length in 64 bits: out of
// range, reads give 0 and writes do nothing, with an error line.
class DataView final {
public:
    // Reader and writer entries of the name tables; readers widen to int32 (signed kinds by sign,
    // unsigned ones by zero extension; 32-bit kinds unchanged).
    using IntReader = int32_t (*)(const DataView &, uint32_t);
    using IntWriter = void (*)(DataView &, uint32_t, int32_t);
    static const std::unordered_map<std::string, IntReader> intReaderMap;
    static const std::unordered_map<std::string, IntWriter> intWritterMap;

    DataView() = default;
    explicit DataView(ArrayBuffer *buffer) { assign(buffer); }
    DataView(ArrayBuffer *buffer, uint32_t byteOffset);
    DataView(ArrayBuffer *buffer, uint32_t byteOffset, uint32_t byteLength) { assign(buffer, byteOffset, byteLength); }

    void assign(ArrayBuffer *buffer);
    void assign(ArrayBuffer *buffer, uint32_t byteOffset, uint32_t byteLength);

    uint8_t getUint8(uint32_t index) const { return read<uint8_t>(index); }
    uint16_t getUint16(uint32_t index) const { return read<uint16_t>(index); }
    uint32_t getUint32(uint32_t index) const { return read<uint32_t>(index); }
    int8_t getInt8(uint32_t index) const { return read<int8_t>(index); }
    int16_t getInt16(uint32_t index) const { return read<int16_t>(index); }
    int32_t getInt32(uint32_t index) const { return read<int32_t>(index); }
    float getFloat32(uint32_t index) const { return read<float>(index); }

    void setUint8(uint32_t index, uint8_t value) { write(index, value); }
    void setUint16(uint32_t index, uint16_t value) { write(index, value); }
    void setUint32(uint32_t index, uint32_t value) { write(index, value); }
    void setInt8(uint32_t index, int8_t value) { write(index, value); }
    void setInt16(uint32_t index, int16_t value) { write(index, value); }
    void setInt32(uint32_t index, int32_t value) { write(index, value); }
    void setFloat32(uint32_t index, float value) { write(index, value); }

    int32_t readInt(IntReader reader, uint32_t index) const { return reader ? reader(*this, index) : 0; }

    ArrayBuffer *buffer() const { return _buffer; }
    uint8_t *data() const { return _data; }
    uint32_t byteOffset() const { return _byteOffset; }
    uint32_t byteEndPos() const { return _byteEndPos; }

private:
    // The address of size bytes at index, or null (with a log line) when they are out of range.
    uint8_t *at(uint32_t index, uint32_t size) const;
    template <typename T>
    T read(uint32_t index) const;
    template <typename T>
    void write(uint32_t index, T value);

    ArrayBuffer::Ptr _buffer;
    uint8_t *_data{nullptr};
    uint32_t _byteOffset{0};
    uint32_t _byteEndPos{0};
};

} // namespace ox
