#pragma once

#include <functional>
#include <memory>

#include "editor-support/middleware/IOTypedArray.h"

namespace ox::middleware {

// One growable script typed array shared with script; script registers a callback to learn that
// a growth replaced the array and it must fetch the new one.
class SharedBufferManager {
public:
    static constexpr size_t INITIAL_BYTES = 1024000;

    explicit SharedBufferManager(se::Object::TypedArrayType arrayType);
    virtual ~SharedBufferManager() = default;

    void init();
    se::Object *getSharedBuffer() const { return _buffer ? _buffer->getTypeArray() : nullptr; }
    void setResizeCallback(std::function<void()> callback) { _resizeCallback = std::move(callback); }
    IOTypedArray *getBuffer() const { return _buffer.get(); }

private:
    se::Object::TypedArrayType _arrayType;
    std::unique_ptr<IOTypedArray> _buffer;
    std::function<void()> _resizeCallback;
};

} // namespace ox::middleware
