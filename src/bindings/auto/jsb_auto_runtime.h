#pragma once

// What the generated binding modules share: argument and result conversions by the rules every
// body follows, the failure messages, the holders of constructed objects and the pointer
// results. Written once; the generated bodies only name these.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <type_traits>

#include "base/Object.h"
#include "bindings/conversions/jsb_conversions.h"
#include "bindings/jswrapper/v8/Class.h"
#include "bindings/jswrapper/v8/JSBClassType.h"
#include "bindings/jswrapper/v8/Object.h"
#include "bindings/jswrapper/v8/PrivateObject.h"
#include "bindings/jswrapper/v8/ScriptEngine.h"
#include "bindings/jswrapper/v8/State.h"
#include "bindings/jswrapper/v8/Value.h"
#include "bindings/jswrapper/v8/Wrappers.h"

namespace ox::bindgen {

// Failure messages; each returns false so a body can return it.
bool conversionFailed(const char *file, int line, const char *name);
bool wrongCount(const char *file, int line, size_t given, size_t expected);
bool noOverload(const char *file, int line, size_t given);
bool illegalCtor(const char *file, int line, const char *scriptClass);

// The namespace object `name` of the global object, made when absent; the caller releases it.
se::Object *namespaceObject(se::Object *global, const char *name);
// The constant "__isJSB" on the class's constructor.
void markBound(se::Class *cls);

// Arguments. Numbers never fail; booleans take undefined and null as false and numbers as
// "not zero"; strings take numbers as text and undefined and null as empty, and fail (emptied)
// for anything else. Everything else goes through the engine-wide conversions.
// The number rules are inline: they sit on the path of every call.
bool arg(const se::Value &v, bool *out);
inline bool arg(const se::Value &v, int32_t *out) {
    *out = v.toInt32();
    return true;
}
inline bool arg(const se::Value &v, uint32_t *out) {
    *out = v.toUint32();
    return true;
}
inline bool arg(const se::Value &v, uint8_t *out) {
    *out = v.toUint8();
    return true;
}
inline bool arg(const se::Value &v, float *out) {
    *out = v.toFloat();
    return true;
}
inline bool arg(const se::Value &v, double *out) {
    *out = v.toDouble();
    return true;
}
bool arg(const se::Value &v, std::string *out);

// A script function native code keeps: undefined and null give none (undefined); a callable
// object is kept; anything else is refused.
bool callableFrom(const se::Value &v, se::Value *fn);

// Raw data: an ArrayBuffer, a typed array's viewed bytes or a native data holder's bytes.
struct RawView {
    const uint8_t *data{nullptr};
    size_t length{0};
};
bool arg(const se::Value &v, RawView *out);
// A fixed number of elements copied out of raw data; shorter data fails.
bool rawCopy(const se::Value &v, void *to, size_t bytes);
template <size_t N>
struct Floats {
    float v[N];
};
template <size_t N>
struct Bytes {
    uint8_t v[N];
};
template <size_t N>
bool arg(const se::Value &v, Floats<N> *out) {
    return rawCopy(v, out->v, sizeof(out->v));
}
template <size_t N>
bool arg(const se::Value &v, Bytes<N> *out) {
    return rawCopy(v, out->v, sizeof(out->v));
}

// A pointer to a bound class: undefined and null give null; an object of the class or of a
// class derived from it gives its native object (null when it carries none); anything else
// fails, so another class's native object is never taken for this one.
template <typename T>
    requires std::is_class_v<T>
bool arg(const se::Value &v, T **out) {
    if (v.isNullOrUndefined()) {
        *out = nullptr;
        return true;
    }
    if (!v.isObject()) return false;
    se::Object *obj = v.toObject();
    // Held as a T: no class look-up needed (the common case, on the path of every draw).
    if (const se::PrivateObjectBase *holder = obj->getPrivateObject();
        holder && holder->holds(typeid(T))) {
        *out = static_cast<T *>(obj->getPrivateData());
        return true;
    }
    const se::Class *expected = JSBClassType::findClass<T>(nullptr);
    const se::Class *actual = obj->_getClass();
    if (!expected || !actual || !actual->isKindOf(expected)) return false;
    *out = static_cast<T *>(obj->getPrivateData());
    return true;
}

template <typename T>
bool arg(const se::Value &v, T *out) {
    if constexpr (std::is_enum_v<T>) {
        *out = static_cast<T>(v.toInt32());
        return true;
    } else {
        return sevalue_to_native(v, out, nullptr);
    }
}

// Results.
inline bool ret(se::Value &to, bool v) {
    to.setBoolean(v);
    return true;
}
template <typename N>
    requires(std::is_arithmetic_v<N> && !std::is_same_v<N, bool>)
inline bool ret(se::Value &to, N v) {
    to.setNumber(static_cast<double>(v));
    return true;
}
bool ret(se::Value &to, const std::string &v);
bool ret(se::Value &to, const std::vector<std::string> &v);

template <typename T>
    requires(!std::is_arithmetic_v<T>)
bool ret(se::Value &to, const T &v) {
    if constexpr (std::is_enum_v<T>) {
        to.setInt32(static_cast<int32_t>(v));
        return true;
    } else {
        return nativevalue_to_se(v, &to, nullptr);
    }
}

// Holders of objects made by a script constructor; a null object (out of memory) fails.
bool attachFailed(const char *type);
template <typename T>
bool attachShared(se::State &s, T *obj) {
    se::Object *self = s.receiver();
    if (!obj || !self) {
        delete obj;
        return attachFailed(typeid(T).name());
    }
    self->setPrivateObject(new se::SharedPtrPrivateObject<T>(std::shared_ptr<T>(obj)));
    return true;
}

template <typename T>
void recordScriptObject(T *obj, se::Object *scriptObj) {
    if constexpr (std::is_base_of_v<ox::OXObject, T>) obj->setScriptObject(scriptObj);
}

template <typename T>
bool attachIntrusive(se::State &s, T *obj) {
    se::Object *self = s.receiver();
    if (!obj || !self) {
        delete obj;
        return attachFailed(typeid(T).name());
    }
    self->setPrivateObject(new se::OXIntrusivePtrPrivateObject<T>(obj));
    recordScriptObject(obj, self);
    return true;
}

// A native object as its script object: the one recorded in an engine object, else the one
// already made for that pointer and class, else a new one of the class of its dynamic type
// that keeps a reference on counted objects and never deletes others. A new counted object
// runs its class's script "_ctor" unless runCtor is false.
template <typename T>
bool retPtr(se::Value &to, T *from, bool runCtor = true) {
    if constexpr (std::is_base_of_v<ox::OXObject, T>) {
        if (from && from->getScriptObject()) {
            to.setObject(from->getScriptObject());
            return true;
        }
    }
    if constexpr (std::is_base_of_v<ox::RefCounted, T>) {
        if (!from) {
            to.setNull();
            return true;
        }
        se::Class *cls = JSBClassType::findClass<T>(from);
        if (se::Object *existing = se::conversions::findObjectForPtr(from, cls)) {
            to.setObject(existing);
            return true;
        }
        se::Object *obj = cls ? se::Object::createObjectWithClass(cls) : nullptr;
        if (!obj) return false;
        to.setObject(obj, true);
        obj->setPrivateObject(new se::OXIntrusivePtrPrivateObject<T>(from));
        recordScriptObject(from, obj);
        if (runCtor) se::conversions::runScriptCtor(cls, obj);
        return true;
    } else {
        return nativevalue_to_se(from, &to, nullptr);
    }
}

// A value record returned by value: a new script object owning a copy.
template <typename T>
bool retOwned(se::Value &to, const T &v) {
    se::Class *cls = JSBClassType::findClass<T>(&v);
    se::Object *obj = cls ? se::Object::createObjectWithClass(cls) : nullptr;
    auto copy = obj ? std::shared_ptr<T>(new (std::nothrow) T(v)) : nullptr;
    if (!copy) return false;
    to.setObject(obj, true);
    obj->setPrivateObject(new se::SharedPtrPrivateObject<T>(std::move(copy)));
    se::conversions::runScriptCtor(cls, obj);
    return true;
}

} // namespace ox::bindgen
