#include "editor-support/middleware/IOTypedArray.h"

#include <algorithm>
#include <cstring>

#include "2d/ScriptBytes.h"
#include "base/Log.h"
#include "editor-support/middleware/TypedArrayPool.h"

namespace ox::middleware {

namespace {

se::Object *takeArray(se::Object::TypedArrayType type, size_t size, bool usePool) {
    return usePool ? TypedArrayPool::getInstance()->pop(type, size) : newRootedArray(type, size);
}

} // namespace

IOTypedArray::IOTypedArray(se::Object::TypedArrayType type, size_t size, bool usePool)
: _arrayType(type), _usePool(usePool) {
    adopt(takeArray(type, size, usePool));
}

IOTypedArray::~IOTypedArray() {
    giveBack();
    // The memory belongs to the typed array, not to the base class.
    _buffer = nullptr;
}

void IOTypedArray::adopt(se::Object *array) {
    _typeArray = array;
    _bytes = {};
    if (array && !sharedBytesFromScript(se::Value(array), &_bytes)) {
        OX_LOGE("IOTypedArray: the new typed array has no memory to write into");
    }
    _buffer = _bytes.data;
    _bufferSize = _bytes.data ? _bytes.byteLength : 0;
}

void IOTypedArray::giveBack() {
    if (!_typeArray) return;
    if (_usePool) {
        TypedArrayPool::getInstance()->push(_arrayType, _bufferSize, _typeArray);
    } else {
        releaseRootedArray(_typeArray);
    }
    _typeArray = nullptr;
}

void IOTypedArray::resize(size_t newSize, bool keepContents) {
    if (newSize <= _bufferSize) return;
    se::Object *fresh = takeArray(_arrayType, newSize, _usePool);
    if (!fresh) {
        OX_LOGE("IOTypedArray: no typed array of %zu bytes", newSize);
        _outRange = true;
        return;
    }
    SharedBytes old = _bytes;
    giveBack();
    adopt(fresh);
    if (keepContents && old.data && _buffer) std::memcpy(_buffer, old.data, std::min<size_t>(old.byteLength, _bufferSize));
    _outRange = false;
}

} // namespace ox::middleware
