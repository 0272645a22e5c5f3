#pragma once

#include "2d/SharedBytes.h"
#include "script/jswrapper/v8/Object.h"
#include "editor-support/middleware/IOBuffer.h"

namespace ox::middleware {

// An IOBuffer whose memory is a script typed array, so script reads what displays wrote without
// a copy. The array's backing store is held too: should script cut the array off its memory,
// native writes still land in memory that lives.
class IOTypedArray final : public IOBuffer {
public:
    IOTypedArray(se::Object::TypedArrayType type, size_t size, bool usePool = false);
    ~IOTypedArray() override;

    void resize(size_t newSize, bool keepContents) override;

    se::Object *getTypeArray() const { return _typeArray; }
    se::Object::TypedArrayType getType() const { return _arrayType; }
    // The bytes as the 2D renderer takes them, owner included.
    const SharedBytes &bytes() const { return _bytes; }

private:
    void adopt(se::Object *array);
    void giveBack();

    se::Object::TypedArrayType _arrayType;
    se::Object *_typeArray{nullptr};
    SharedBytes _bytes;
    bool _usePool;
};

} // namespace ox::middleware
