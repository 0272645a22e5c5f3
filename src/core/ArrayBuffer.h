#pragma once

#include <cstdint>

#include "base/Ptr.h"
#include "base/RefCounted.h"
#include "bindings/jswrapper/v8/Object.h"

namespace ox {

// Native view of a script ArrayBuffer: native code reads and writes the script's memory
// through the cached data pointer. Keeps the script buffer rooted while bound.
class ArrayBuffer final : public RefCounted {
public:
    using Ptr = IntrusivePtr<ArrayBuffer>;

    ArrayBuffer() = default;
    ~ArrayBuffer() override { unbind(); }
    ArrayBuffer(const ArrayBuffer &) = delete;
    ArrayBuffer &operator=(const ArrayBuffer &) = delete;

    void setJSArrayBuffer(se::Object *arrayBuffer) {
        if (arrayBuffer) {
            arrayBuffer->incRef();
            arrayBuffer->root();
        }
        unbind();
        _jsArrayBuffer = arrayBuffer;
        if (!arrayBuffer) return;
        uint8_t *data = nullptr;
        size_t length = 0;
        arrayBuffer->getArrayBufferData(&data, &length);
        _data = data;
        _byteLength = static_cast<uint32_t>(length);
    }

    se::Object *getJSArrayBuffer() const { return _jsArrayBuffer; }
    uint8_t *getData() const { return _data; }
    uint32_t byteLength() const { return _byteLength; }

private:
    void unbind() {
        if (_jsArrayBuffer) {
            _jsArrayBuffer->unroot();
            _jsArrayBuffer->decRef();
        }
        _jsArrayBuffer = nullptr;
        _data = nullptr;
        _byteLength = 0;
    }

    se::Object *_jsArrayBuffer{nullptr};
    uint8_t *_data{nullptr};
    uint32_t _byteLength{0};
};

} // namespace ox
