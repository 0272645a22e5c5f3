#pragma once

#include <cstdint>

#include "base/Ptr.h"
#include "base/RefCounted.h"

namespace se {
class Object;
}

namespace ox {

// A native byte buffer whose storage is a script ArrayBuffer, so script sees it without a copy.
// The script buffer stays rooted while it is held. Main thread only.
class ArrayBuffer final : public RefCounted {
public:
    using Ptr = IntrusivePtr<ArrayBuffer>;

    ArrayBuffer() = default;
    // A zero-filled buffer of that many bytes; empty (length 0) when the script engine refuses it.
    explicit ArrayBuffer(uint32_t length);
    // A buffer holding a copy of the bytes.
    ArrayBuffer(const uint8_t *bytes, uint32_t length);
    ~ArrayBuffer() override { unbind(); }
    ArrayBuffer(const ArrayBuffer &) = delete;
    ArrayBuffer &operator=(const ArrayBuffer &) = delete;

    void reset(const uint8_t *bytes, uint32_t length);
    void setJSArrayBuffer(se::Object *arrayBuffer);
    // A new buffer with a copy of bytes [begin, end), one reference for the caller. A range
    // outside the buffer (or reversed) gives null and an error line.
    ArrayBuffer *slice(uint32_t begin, uint32_t end) const;

    se::Object *getJSArrayBuffer() const { return _jsArrayBuffer; }
    // Read again from the script buffer on each call: script may detach it (transfer it away),
    // after which it holds no bytes.
    uint8_t *getData() const;
    uint32_t byteLength() const;

private:
    void adopt(se::Object *created);
    void unbind();

    se::Object *_jsArrayBuffer{nullptr};
    void refresh() const;

    mutable uint8_t *_data{nullptr};
    mutable uint32_t _byteLength{0};
};

} // namespace ox
