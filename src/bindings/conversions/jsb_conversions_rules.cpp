#include "bindings/conversions/jsb_conversions_rules.h"

#include "script/jswrapper/v8/Object.h"

namespace se::conversions {

bool flagOf(const Value &v) {
    switch (v.getType()) {
        case Value::Type::Boolean: return v.toBoolean();
        case Value::Type::Number: return v.toDouble() != 0;
        case Value::Type::String: return !v.toString().empty();
        case Value::Type::Object: return true;
        case Value::Type::BigInt: return v.toInt64() != 0;
        case Value::Type::Undefined:
        case Value::Type::Null: return false;
    }
    return false;
}

bool textOf(const Value &v, std::string *out) {
    if (v.isString()) {
        v.copyStringTo(out);
        return true;
    }
    if (v.isNumber()) {
        *out = v.toStringForce();
        return true;
    }
    out->clear();
    return v.isNullOrUndefined();
}

bool typedArrayBytes(const Value &v, const uint8_t **data, size_t *length) {
    if (!v.isObject() || !v.toObject()->isTypedArray()) return false;
    uint8_t *bytes = nullptr;
    if (!v.toObject()->getTypedArrayData(&bytes, length) || !bytes) *length = 0;
    *data = bytes;
    return true;
}

} // namespace se::conversions
