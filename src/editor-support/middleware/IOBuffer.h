#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace ox::middleware {

// A growable byte buffer the skeletal displays write their vertices and indices into. Every write
// is checked against the buffer's size: one that does not fit sets the out-of-range flag and
// stores nothing, so a count read from a skeleton file can never write past the memory.
class IOBuffer {
public:
    using Callback = std::function<void()>;
    // No single buffer grows past this, whatever a display asks to reserve.
    static constexpr size_t MAX_BYTES = size_t{1} << 30;

    IOBuffer() = default;
    explicit IOBuffer(size_t size);
    virtual ~IOBuffer();
    IOBuffer(const IOBuffer &) = delete;
    IOBuffer &operator=(const IOBuffer &) = delete;

    // Makes room for n more bytes past the write position. Returns whether the buffer is full (a
    // maximum is set and the room asked passes it); the full callback runs first when it is. The
    // buffer then grows to 1.25 times the room asked when smaller, and the resize callback runs.
    // Room past MAX_BYTES is refused with the out-of-range flag: callers writing through
    // getCurBuffer() check checkSpace() first.
    bool reserve(size_t n, bool keepContents = true);
    // Grows to newSize bytes (never shrinks); new bytes are zero.
    virtual void resize(size_t newSize, bool keepContents);

    void writeFloat32(float v) { writeBytes(&v, sizeof(v)); }
    void writeUint32(uint32_t v) { writeBytes(&v, sizeof(v)); }
    void writeUint16(uint16_t v) { writeBytes(&v, sizeof(v)); }
    void writeBytes(const void *bytes, size_t n);
    // Whether n bytes fit at the write position; sets the out-of-range flag when not.
    bool checkSpace(size_t n);
    // Moves the write position past n bytes a caller wrote through getCurBuffer(); refused (and
    // the flag set) when they would pass the end.
    bool move(size_t n);

    // Reads at the read position for readers of baked data; 0 (and the flag set) past the end.
    float readFloat32();
    uint32_t readUint32();
    uint16_t readUint16();

    uint8_t *getBuffer() const { return _buffer; }
    uint8_t *getCurBuffer() const { return _buffer ? _buffer + _writePos : nullptr; }
    size_t getCapacity() const { return _bufferSize; }
    size_t getCurPos() const { return _writePos; }
    void setCurPos(size_t pos);
    size_t getReadPos() const { return _readPos; }
    void setReadPos(size_t pos);
    void reset() { _writePos = 0; _readPos = 0; }
    bool isOutRange() const { return _outRange; }
    void setOutRange(bool v) { _outRange = v; }

    size_t getMaxSize() const { return _maxSize; }
    void setMaxSize(size_t max) { _maxSize = max; }
    void setFullCallback(Callback cb) { _fullCallback = std::move(cb); }
    void setResizeCallback(Callback cb) { _resizeCallback = std::move(cb); }

protected:
    bool read(void *out, size_t n);

    uint8_t *_buffer{nullptr};
    size_t _bufferSize{0};
    size_t _writePos{0};
    size_t _readPos{0};
    bool _outRange{false};
    size_t _maxSize{0};
    Callback _fullCallback;
    Callback _resizeCallback;
};

} // namespace ox::middleware
