#include "bindings/conversions/jsb_conversions_report.h"

#include <v8.h>

#include "script/jswrapper/v8/ScriptEngine.h"

namespace se::conversions {

MemberSource::MemberSource(const Value &from) {
    if (from.isBorrowed()) {
        _handle = borrowedHandle(from).As<v8::Object>();
        _context = ScriptEngine::getInstance()->getIsolate()->GetCurrentContext();
    } else {
        _obj = from.toObject();
    }
}

bool MemberSource::read(const PropertyName &name, Value *out) const {
    return _obj ? _obj->getProperty(name, out) : Object::getPropertyIn(_context, _handle, name, out);
}

bool MemberSource::typedArray(Object::TypedArrayType *type, uint8_t **data, size_t *length) const {
    if (_obj) {
        if (!_obj->isTypedArray()) return false;
        *type = _obj->getTypedArrayType();
        _obj->getTypedArrayData(data, length);
        return true;
    }
    if (!_handle->IsTypedArray()) return false;
    *type = Object::typedArrayTypeOf(_handle);
    Object::typedArrayDataOf(_handle, data, length);
    return true;
}

} // namespace se::conversions
