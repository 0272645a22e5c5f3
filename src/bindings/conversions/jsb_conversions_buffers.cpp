#include "base/DeferredReleasePool.h"
#include "bindings/conversions/jsb_conversions.h"

namespace {

using TAType = se::Object::TypedArrayType;

// The element type of a script typed array as the variant's alternative; empty for none.
void chooseAlternative(TAType type, ox::TypedArray *to) {
    switch (type) {
        case TAType::INT8: to->emplace<ox::Int8Array>(); break;
        case TAType::INT16: to->emplace<ox::Int16Array>(); break;
        case TAType::INT32: to->emplace<ox::Int32Array>(); break;
        case TAType::UINT8: to->emplace<ox::Uint8Array>(); break;
        case TAType::UINT16: to->emplace<ox::Uint16Array>(); break;
        case TAType::UINT32: to->emplace<ox::Uint32Array>(); break;
        case TAType::FLOAT32: to->emplace<ox::Float32Array>(); break;
        case TAType::FLOAT64: to->emplace<ox::Float64Array>(); break;
        default: break;
    }
}

template <typename Variant>
void bindHeld(Variant *to, se::Object *obj) {
    std::visit(
        [obj](auto &held) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(held)>, std::monostate>) held.setScriptObject(obj);
        },
        *to);
}

} // namespace

// NOLINTBEGIN(readability-identifier-naming)

bool sevalue_to_native(const se::Value &from, ox::ArrayBuffer *to, se::Object * /*ctx*/) {
    if (!from.isObject() || !from.toObject()->isArrayBuffer()) {
        SE_CONVERSION_REPORT("Convert parameter to ArrayBuffer failed!");
        return false;
    }
    to->setJSArrayBuffer(from.toObject());
    return true;
}

bool sevalue_to_native(const se::Value &from, ox::ArrayBuffer **to, se::Object * /*ctx*/) {
    if (!from.isObject()) {
        SE_CONVERSION_REPORT("Convert parameter to ArrayBuffer failed!");
        return false;
    }
    se::Object *obj = from.toObject();
    se::Value bufferVal;
    if (obj->isArrayBuffer()) {
        bufferVal.setObject(obj);
    } else {
        uint32_t byteOffset = 0;
        uint32_t byteLength = 0;
        if (!obj->getTypedArrayView(&bufferVal, &byteOffset, &byteLength)) return false;
    }
    auto *buffer = new ox::ArrayBuffer();
    buffer->addRef();
    buffer->setJSArrayBuffer(bufferVal.toObject());
    *to = buffer;
    ox::DeferredReleasePool::add(buffer);
    return true;
}

bool nativevalue_to_se(ox::ArrayBuffer *from, se::Value *to, se::Object * /*ctx*/) {
    if (!to) return false;
    if (!from || !from->getJSArrayBuffer()) {
        to->setNull();
        return true;
    }
    to->setObject(from->getJSArrayBuffer());
    return true;
}

bool sevalue_to_native(const se::Value &from, ox::TypedArray *to, se::Object * /*ctx*/) {
    if (!from.isObject()) {
        SE_CONVERSION_REPORT("Convert parameter to TypedArray failed!");
        return false;
    }
    se::Object *obj = from.toObject();
    if (std::holds_alternative<std::monostate>(*to)) chooseAlternative(obj->getTypedArrayType(), to);
    bindHeld(to, obj);
    return true;
}

bool sevalue_to_native(const se::Value &from, ox::IBArray *to, se::Object * /*ctx*/) {
    if (!from.isObject()) {
        SE_CONVERSION_REPORT("Convert parameter to TypedArray failed!");
        return false;
    }
    bindHeld(to, from.toObject());
    return true;
}

// NOLINTEND(readability-identifier-naming)
