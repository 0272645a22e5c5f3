#include "editor-support/middleware/SharedBufferManager.h"

namespace ox::middleware {

SharedBufferManager::SharedBufferManager(se::Object::TypedArrayType arrayType) : _arrayType(arrayType) { init(); }

void SharedBufferManager::init() {
    if (_buffer) return;
    _buffer = std::make_unique<IOTypedArray>(_arrayType, INITIAL_BYTES);
    _buffer->setResizeCallback([this]() {
        if (_resizeCallback) _resizeCallback();
    });
}

} // namespace ox::middleware
