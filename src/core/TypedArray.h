#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <variant>

#include "script/jswrapper/v8/LogWithTag.h"
#include "script/jswrapper/v8/Object.h"
#include "core/ArrayBuffer.h"

namespace ox {

// A native holder of one script typed array of element type T: the view stays rooted while
// bound, and its buffer is shared, never copied.
template <typename T>
class TypedArrayTemp final {
public:
    using value_type = T;

    TypedArrayTemp() = default;
    // A native view of byteLength bytes of the buffer from byteOffset, with no script view.
    TypedArrayTemp(ArrayBuffer *buffer, uint32_t byteOffset, uint32_t byteLength) {
        if (!buffer) return;
        buffer->addRef();
        _buffer = buffer;
        _byteOffset = byteOffset;
        _byteLength = byteLength;
        _byteEndPos = buffer->byteLength();
    }
    ~TypedArrayTemp() { setScriptObject(nullptr); }
    TypedArrayTemp(const TypedArrayTemp &) = delete;
    TypedArrayTemp &operator=(const TypedArrayTemp &) = delete;
    TypedArrayTemp(TypedArrayTemp &&other) noexcept { *this = std::move(other); }
    TypedArrayTemp &operator=(TypedArrayTemp &&other) noexcept {
        if (this != &other) {
            setScriptObject(nullptr);
            _buffer = std::exchange(other._buffer, nullptr);
            _byteOffset = std::exchange(other._byteOffset, 0);
            _byteLength = std::exchange(other._byteLength, 0);
            _byteEndPos = std::exchange(other._byteEndPos, 0);
            _jsTypedArray = std::exchange(other._jsTypedArray, nullptr);
        }
        return *this;
    }

    // Binds the holder to a script typed array, or empties it for null. Offset and length come
    // from the view itself, never from properties script may have redefined; anything that is
    // not a real view leaves the holder empty.
    void setScriptObject(se::Object *typedArray) {
        // The new view is held before the old one is let go: they may be the same object.
        if (typedArray) {
            typedArray->incRef();
            typedArray->root();
        }
        if (_jsTypedArray) {
            _jsTypedArray->unroot();
            _jsTypedArray->decRef();
            _jsTypedArray = nullptr;
        }
        if (!typedArray) {
            releaseBuffer();
            return;
        }
        se::Value bufferVal;
        uint32_t byteOffset = 0;
        uint32_t byteLength = 0;
        if (!typedArray->getTypedArrayView(&bufferVal, &byteOffset, &byteLength)) {
            se::logWithTag(ox::LogLevel::ERROR, "E/", "TypedArray: the object is no typed array over an ArrayBuffer");
            typedArray->unroot();
            typedArray->decRef();
            releaseBuffer();
            return;
        }
        _jsTypedArray = typedArray;
        auto *buffer = new ArrayBuffer();
        buffer->addRef();
        releaseBuffer();
        _buffer = buffer;
        _buffer->setJSArrayBuffer(bufferVal.toObject());
        _byteOffset = byteOffset;
        _byteLength = byteLength;
        _byteEndPos = _buffer->byteLength();
    }

    se::Object *getScriptObject() const { return _jsTypedArray; }
    ArrayBuffer *buffer() const { return _buffer; }
    uint32_t byteOffset() const { return _byteOffset; }
    // The bound range while the buffer still holds all of it, checked again on each call: a view
    // its buffer no longer holds (script detached the buffer) reads as empty.
    uint32_t byteLength() const {
        const uint64_t total = _buffer ? _buffer->byteLength() : 0;
        return static_cast<uint64_t>(_byteOffset) + _byteLength > total ? 0 : _byteLength;
    }
    // The byte length of the whole buffer the view lies in.
    uint32_t bufferByteLength() const { return _buffer ? _buffer->byteLength() : 0; }
    uint32_t length() const { return byteLength() / sizeof(T); }
    T *data() const {
        if (byteLength() == 0) return nullptr;
        return reinterpret_cast<T *>(_buffer->getData() + _byteOffset);
    }

private:
    void releaseBuffer() {
        if (_buffer) _buffer->release();
        _buffer = nullptr;
        _byteOffset = 0;
        _byteLength = 0;
        _byteEndPos = 0;
    }

    ArrayBuffer *_buffer{nullptr};
    uint32_t _byteOffset{0};
    uint32_t _byteLength{0};
    uint32_t _byteEndPos{0};
    se::Object *_jsTypedArray{nullptr};
};

using Int8Array = TypedArrayTemp<int8_t>;
using Int16Array = TypedArrayTemp<int16_t>;
using Int32Array = TypedArrayTemp<int32_t>;
using Uint8Array = TypedArrayTemp<uint8_t>;
using Uint16Array = TypedArrayTemp<uint16_t>;
using Uint32Array = TypedArrayTemp<uint32_t>;
using Float32Array = TypedArrayTemp<float>;
using Float64Array = TypedArrayTemp<double>;

// Whatever element type script passes; empty until bound.
using TypedArray = std::variant<std::monostate, Int8Array, Int16Array, Int32Array, Uint8Array, Uint16Array,
                                Uint32Array, Float32Array, Float64Array>;
// Index lists of geometry.
using IBArray = std::variant<std::monostate, Uint8Array, Uint16Array, Uint32Array>;
// One element value of whatever kind.
using TypedArrayElementType = std::variant<int8_t, int16_t, int32_t, uint8_t, uint16_t, uint32_t, float, double>;

// Element count and size of a view; 0 for an empty one.
uint32_t getTypedArrayLength(const TypedArray &array);
uint32_t getTypedArrayBytesPerElement(const TypedArray &array);
// Writes one element, converted to the array's kind: integers keep their low bits, floating values
// truncate toward zero (NaN and infinities give 0). An index outside the view (or a view outside
// its buffer) writes nothing and logs.
void setTypedArrayValue(TypedArray &array, uint32_t index, const TypedArrayElementType &value);
// Copies every element of source into destination from element index on, converting each; a
// range that does not fit copies nothing and logs.
void copyTypedArray(TypedArray &destination, uint32_t index, const TypedArray &source);

} // namespace ox
