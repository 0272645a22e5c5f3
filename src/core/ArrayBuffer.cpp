#include "core/ArrayBuffer.h"

#include "base/Log.h"
#include "script/jswrapper/v8/Object.h"

namespace ox {

ArrayBuffer::ArrayBuffer(uint32_t length) { reset(nullptr, length); }

ArrayBuffer::ArrayBuffer(const uint8_t *bytes, uint32_t length) { reset(bytes, length); }

void ArrayBuffer::reset(const uint8_t *bytes, uint32_t length) {
    unbind();
    adopt(se::Object::createArrayBufferObject(bytes, length));
}

void ArrayBuffer::adopt(se::Object *created) {
    OX_FAIL_IF(!created, , "ArrayBuffer: the script engine could not make a buffer");
    setJSArrayBuffer(created);
    created->decRef(); // setJSArrayBuffer took its own reference
}

void ArrayBuffer::setJSArrayBuffer(se::Object *arrayBuffer) {
    // Held before the old one goes: they may be the same object.
    if (arrayBuffer) {
        arrayBuffer->incRef();
        arrayBuffer->root();
    }
    unbind();
    _jsArrayBuffer = arrayBuffer;
    if (!arrayBuffer) return;
    refresh();
}

void ArrayBuffer::refresh() const {
    uint8_t *data = nullptr;
    size_t length = 0;
    if (!_jsArrayBuffer || !_jsArrayBuffer->getArrayBufferData(&data, &length) || !data) {
        _data = nullptr;
        _byteLength = 0;
        return;
    }
    _data = data;
    _byteLength = length > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(length);
}

uint8_t *ArrayBuffer::getData() const {
    refresh();
    return _data;
}

uint32_t ArrayBuffer::byteLength() const {
    refresh();
    return _byteLength;
}

ArrayBuffer *ArrayBuffer::slice(uint32_t begin, uint32_t end) const {
    refresh();
    OX_FAIL_IF(begin > end || end > _byteLength, nullptr,
               "ArrayBuffer: slice [%u, %u) lies outside the %u bytes", begin, end, _byteLength);
    auto *copy = new ArrayBuffer(_data ? _data + begin : nullptr, end - begin);
    copy->addRef();
    return copy;
}

void ArrayBuffer::unbind() {
    if (_jsArrayBuffer) {
        _jsArrayBuffer->unroot();
        _jsArrayBuffer->decRef();
    }
    _jsArrayBuffer = nullptr;
    _data = nullptr;
    _byteLength = 0;
}

} // namespace ox
