#pragma once

#include <v8-function-callback.h>
#include <v8-local-handle.h>
#include <v8-persistent-handle.h>
#include <v8-promise.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "script/jswrapper/v8/ObjectWrap.h"
#include "script/jswrapper/v8/RefCounter.h"
#include "script/jswrapper/v8/Value.h"

namespace se {

class Class;
class PrivateObjectBase;

// A property name native code reads on hot paths (the members of small records): its script
// string is found in the engine's pool once per engine instead of on every read. Used from the
// script thread only.
class PropertyName final {
public:
    constexpr PropertyName(const char *name) : _name(name) {} // NOLINT(google-explicit-constructor): tables of names
    const char *c_str() const { return _name; }

private:
    friend class Object;
    const char *_name;
    mutable const v8::Persistent<v8::String> *_pooled{nullptr};
    mutable uint64_t _generation{0}; // of the pool _pooled came from
};

// The native handle of one script object. Objects made by a bound class are owned by the
// script side (collection drops their first reference); all others by their creator.
class Object final : public RefCounter {
public:
    enum class TypedArrayType { NONE, INT8, INT16, INT32, UINT8, UINT8_CLAMPED, UINT16, UINT32, FLOAT32, FLOAT64 };

    // V8 calls it when the backing store of an external ArrayBuffer dies.
    using BufferContentsFreeFunc = void (*)(void *contents, size_t byteLength, void *userData);

    static Object *createPlainObject();
    static Object *createArrayObject(size_t length);
    static Object *createArrayBufferObject(const void *data, size_t byteLength);
    static Object *createExternalArrayBufferObject(void *contents, size_t byteLength, BufferContentsFreeFunc freeFunc,
                                                   void *freeUserData = nullptr);
    static Object *createTypedArray(TypedArrayType type, const void *data, size_t byteLength);
    static Object *createUint8TypedArray(uint8_t *data, size_t byteLength);
    static Object *createTypedArrayWithBuffer(TypedArrayType type, const Object *obj);
    static Object *createTypedArrayWithBuffer(TypedArrayType type, const Object *obj, size_t offset);
    static Object *createTypedArrayWithBuffer(TypedArrayType type, const Object *obj, size_t offset, size_t byteLength);
    static Object *createJSONObject(const std::string &jsonStr);
    static Object *createJSONObject(std::u16string &&jsonStr);
    static Object *createMapObject();
    static Object *createSetObject();
    static Object *createPromise();
    static Object *createProxyTarget(Object *proxy);
    static Object *createObjectWithClass(Class *cls);
    static Object *createObjectWithConstructor(Object *constructor);
    static Object *createObjectWithConstructor(Object *constructor, const ValueList &args);
    static Object *_createJSObject(Class *cls, v8::Local<v8::Object> obj);
    // The newest script object registered for the pointer, with a reference for the caller.
    static Object *getObjectWithPtr(void *ptr);

    bool init(Class *cls, v8::Local<v8::Object> obj);

    bool getProperty(const char *name, Value *out) { return getProperty(name, out, false); }
    bool getProperty(const char *name, Value *out, bool cachePropertyName);
    bool getProperty(const std::string &name, Value *out) { return getProperty(name.c_str(), out); }
    // The same as getProperty(name.c_str(), out, true), without looking the name up again.
    bool getProperty(const PropertyName &name, Value *out);
    // getProperty(name, out) on any script object, also one no Object was made for, in a context
    // the caller found and inside the caller's handle scope (for the few reads of one record).
    static bool getPropertyIn(v8::Local<v8::Context> context, v8::Local<v8::Object> obj, const PropertyName &name,
                              Value *out);
    // One member of a record literal, read once by its pooled name (a proxy is asked first
    // whether it has it, as getProperty asks): false when it is absent, undefined or null, or
    // its read threw. In the caller's handle scope.
    static bool readMemberIn(v8::Local<v8::Context> context, v8::Local<v8::Object> obj, const PropertyName &name,
                             v8::Local<v8::Value> *out);
    bool setProperty(const char *name, const Value &value);
    bool setProperty(const std::string &name, const Value &value) { return setProperty(name.c_str(), value); }
    bool deleteProperty(const char *name);
    bool defineProperty(const char *name, v8::FunctionCallback getter, v8::FunctionCallback setter);
    bool defineOwnProperty(const char *name, const Value &value, bool writable = true, bool enumerable = true,
                           bool configurable = true);
    bool defineFunction(const char *funcName, v8::FunctionCallback func);
    bool getAllKeys(std::vector<std::string> *allKeys) const;

    // An object whose members its class registration gives (a generated class's prototype and
    // constructor): defining or setting a member on it later (defineFunction, defineProperty,
    // defineOwnProperty, setProperty) is refused with a log line, except inside a
    // MemberRegistration (the registrars made from the declarations). Script itself may still
    // change the object.
    void sealMembers();
    class MemberRegistration {
    public:
        MemberRegistration();
        ~MemberRegistration();
        MemberRegistration(const MemberRegistration &) = delete;
        MemberRegistration &operator=(const MemberRegistration &) = delete;
    };

    bool isFunction() const;
    bool _isNativeFunction() const;
    bool call(const ValueList &args, Object *thisObject, Value *rval = nullptr);

    bool isArray() const;
    bool getArrayLength(uint32_t *length) const;
    // True when the object holds every index below length as an own property (a sparse array
    // may claim a length far beyond what it holds).
    bool holdsArrayElements(uint32_t length) const;
    bool getArrayElement(uint32_t index, Value *data) const;
    bool setArrayElement(uint32_t index, const Value &data);

    bool isArrayBuffer() const;
    bool getArrayBufferData(uint8_t **ptr, size_t *length) const;
    // Cuts an ArrayBuffer (and every view on it) off its memory: script then sees 0 bytes.
    bool detachArrayBuffer();
    bool isTypedArray() const;
    TypedArrayType getTypedArrayType() const;
    bool getTypedArrayData(uint8_t **ptr, size_t *length) const;
    // The two above on any script object, also one no Object was made for.
    static TypedArrayType typedArrayTypeOf(v8::Local<v8::Object> obj);
    static bool typedArrayDataOf(v8::Local<v8::Object> obj, uint8_t **ptr, size_t *length);
    // The view's own ArrayBuffer, byte offset and byte length as V8 keeps them (not the
    // script-writable properties); false for anything that is no typed array, or a view that
    // does not lie inside its buffer.
    bool getTypedArrayView(Value *buffer, uint32_t *byteOffset, uint32_t *byteLength) const;

    bool isMap() const;
    bool isWeakMap() const;
    bool isSet() const;
    bool isWeakSet() const;
    void clearMap();
    bool removeMapElement(const Value &key);
    bool getMapElement(const Value &key, Value *outValue) const;
    bool setMapElement(const Value &key, const Value &value);
    uint32_t getMapSize() const;
    std::vector<std::pair<Value, Value>> getAllElementsInMap() const;
    void clearSet();
    bool removeSetElement(const Value &value);
    bool addSetElement(const Value &value);
    bool isElementInSet(const Value &value) const;
    uint32_t getSetSize() const;
    ValueList getAllElementsInSet() const;

    static void resolverPromise(const Object *promise, const Value &value);
    static void rejectPromise(const Object *promise, const Value &value);

    bool isProxy() const;
    v8::Local<v8::Value> getProxyTarget() const;

    // A new object of the bound class owning `holder`, for a native object script reaches only
    // through this object (one made for the call that hands it out): nothing looks it up by its
    // pointer, so it is not entered in the pointer map. Null (holder not taken) when V8 cannot
    // make the object.
    static Object *createWithOwnedPrivate(Class *cls, PrivateObjectBase *holder);
    // Gives such an object a new holder in place of the one it has, which is deleted (with the
    // native object it owns): the script object stands for another native object from now on.
    // False, with the holder not taken, for an object made otherwise or holding nothing.
    bool replaceOwnedPrivate(PrivateObjectBase *holder);

    // Attaches the holder (owned from now on) and registers its native pointer.
    void setPrivateObject(PrivateObjectBase *data);
    PrivateObjectBase *getPrivateObject() const { return _privateObject; }
    // The native pointer of the attached holder, or null.
    void *getPrivateData() const { return _privateData; }
    void clearPrivateData(bool clearMapping = true);
    void setClearMappingOnFinalize(bool v) { _clearMappingInFinalizer = v; }

    void root();
    void unroot();
    bool isRooted() const { return _rootCount > 0; }
    uint32_t getRootCount() const { return _rootCount; }
    bool strictEquals(Object *other);
    void _setFinalizeCallback(void (*finalizeCb)(Object *)) { _finalizeCb = finalizeCb; }
    Class *_getClass() const { return _cls; }
    v8::Local<v8::Object> _getJSObject() const;
    ObjectWrap &_getWrap() { return _obj; }

    // Asks the game's script side to keep target alive while this object lives.
    bool attachObject(Object *target);
    bool detachObject(Object *target);

    std::string toString() const;
    std::string toStringExt() const;

    // Each object of a bound class alive now that holds a native object, handed to `visit`, which
    // may neither make nor free bound objects.
    static void forEachHolding(const std::function<void(Object *)> &visit);

    static void setIsolate(v8::Isolate *isolate);
    // Finalizes the bound objects still alive when the virtual machine goes away.
    static void cleanup();
    static void nativeObjectFinalizeHook(Object *seObj);
    // Teardown's finalization of one bound object that still carries a native object.
    static void _finalizeAtTeardown(Object *seObj);

    // Resolvers of the promises made by createPromise and not yet settled.
    static std::unordered_map<Object *, v8::Global<v8::Promise::Resolver> *> resolverMap;

private:
    friend class ObjectWrap;

    // The pooled script string of a name, found once per engine.
    static bool pooledKey(const PropertyName &name, v8::Local<v8::String> *key);

    Object() = default;
    ~Object() override;

    void _forgetNativePtrMapping();
    void runFinalizer();
    void releaseScriptHandle();
    void linkBound();
    void unlinkBound();

    Class *_cls{nullptr};
    ObjectWrap _obj;
    uint32_t _rootCount{0};
    PrivateObjectBase *_privateObject{nullptr};
    void *_privateData{nullptr};
    void (*_finalizeCb)(Object *){nullptr};
    bool _clearMappingInFinalizer{true};
    // Objects of bound classes alive now, so that teardown can give back script's reference
    // also on those that never got a native object.
    Object *_prevBound{nullptr};
    Object *_nextBound{nullptr};
};

// The script value of a borrowed argument (Value::setBorrowedArgument), a handle of the running
// call: valid until the call returns.
inline v8::Local<v8::Value> borrowedHandle(const Value &v) {
    v8::Local<v8::Value> local;
    const void *slot = v.borrowedSlot();
    static_assert(sizeof(local) == sizeof(slot), "a local handle is the address of its slot");
    std::memcpy(static_cast<void *>(&local), &slot, sizeof(slot));
    return local;
}

inline void Value::setCallArgument(Object *object) {
    if (!object) {
        setNull();
        return;
    }
    reset(Type::Undefined);
    object->incRef();
    _type = Type::Object;
    _u.obj = object;
    _autoRootd = false;
    _heldByCall = true;
}

inline void Value::releaseCallArgument() {
    if (_borrowed) { // holds nothing of its own
        _borrowed = false;
        _u.word = 0;
        _type = Type::Undefined;
        return;
    }
    // The next call at this place converts into the value again: one holding nothing is left.
    if (!holdsHeapContent()) return;
    // A held argument takes no root: giving back the reference is all there is to release.
    if (_type == Type::Object && _heldByCall && _u.obj && !_autoRootd) {
        Object *obj = _u.obj;
        _u.word = 0;
        _type = Type::Undefined;
        _heldByCall = false;
        obj->decRef();
        return;
    }
    setUndefined();
}

} // namespace se
