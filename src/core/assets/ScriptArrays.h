#pragma once
// Binds native typed-array holders to new script views over an array buffer's script object.

#include <cstdint>

#include "core/TypedArray.h"

namespace ox {

// A rooted script view of kind type over [offset, offset + length) of buffer; false (the holder
// emptied, an error line) when the buffer has no script object or the range does not fit.
template <typename T>
bool bindScriptView(TypedArrayTemp<T> &holder, se::Object::TypedArrayType type, const ArrayBuffer *buffer,
                    uint32_t offset, uint32_t length) {
    se::Object *view = nullptr;
    if (buffer && buffer->getJSArrayBuffer()) {
        view = se::Object::createTypedArrayWithBuffer(type, buffer->getJSArrayBuffer(), offset, length);
    }
    holder.setScriptObject(view);
    if (!view) return false;
    view->decRef(); // the holder took its own reference
    return true;
}

inline bool bindBytes(Uint8Array &holder, const ArrayBuffer *buffer, uint32_t length) {
    return bindScriptView(holder, se::Object::TypedArrayType::UINT8, buffer, 0, length);
}

} // namespace ox
