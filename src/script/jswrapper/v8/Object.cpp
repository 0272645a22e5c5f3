#include "script/jswrapper/v8/Object.h"

#include <v8.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "script/jswrapper/v8/Class.h"
#include "script/jswrapper/v8/LogWithTag.h"
#include "script/jswrapper/v8/NativePtrToObjectMap.h"
#include "script/jswrapper/v8/PrivateObject.h"
#include "script/jswrapper/v8/ScriptEngine.h"
#include "script/jswrapper/v8/internal/ErrorReports.h"
#include "script/jswrapper/v8/Utils.h"
#include "script/jswrapper/v8/internal/ExternalStringResource.h"

namespace se {

std::unordered_map<Object *, v8::Global<v8::Promise::Resolver> *> Object::resolverMap;

namespace {

v8::Isolate *__isolate = nullptr;
Object *__boundObjects = nullptr;

constexpr size_t MAX_STACK_ARGS = 10;

v8::Local<v8::Context> currentContext() { return __isolate->GetCurrentContext(); }

v8::Local<v8::Context> engineContext() {
    ScriptEngine *engine = ScriptEngine::getInstance();
    return engine ? engine->_getContext() : currentContext();
}

v8::MaybeLocal<v8::String> propertyName(const char *name, bool cached) {
    ScriptEngine *engine = ScriptEngine::getInstance();
    if (cached && engine) {
        return engine->_getStringPool().get(__isolate, name);
    }
    return v8::String::NewFromUtf8(__isolate, name, v8::NewStringType::kNormal);
}

std::string utf8(v8::Local<v8::Value> value) {
    v8::String::Utf8Value text(__isolate, value);
    return *text ? std::string(*text, static_cast<size_t>(text.length())) : std::string();
}

uint32_t elementSizeShift(Object::TypedArrayType type) {
    switch (type) {
        case Object::TypedArrayType::INT16:
        case Object::TypedArrayType::UINT16: return 1;
        case Object::TypedArrayType::INT32:
        case Object::TypedArrayType::UINT32:
        case Object::TypedArrayType::FLOAT32: return 2;
        case Object::TypedArrayType::FLOAT64: return 3;
        default: return 0;
    }
}

v8::Local<v8::Value> newTypedArray(Object::TypedArrayType type, v8::Local<v8::ArrayBuffer> buffer, size_t offset,
                                   size_t count) {
    switch (type) {
        case Object::TypedArrayType::INT8: return v8::Int8Array::New(buffer, offset, count);
        case Object::TypedArrayType::INT16: return v8::Int16Array::New(buffer, offset, count);
        case Object::TypedArrayType::INT32: return v8::Int32Array::New(buffer, offset, count);
        case Object::TypedArrayType::UINT8: return v8::Uint8Array::New(buffer, offset, count);
        case Object::TypedArrayType::UINT8_CLAMPED: return v8::Uint8ClampedArray::New(buffer, offset, count);
        case Object::TypedArrayType::UINT16: return v8::Uint16Array::New(buffer, offset, count);
        case Object::TypedArrayType::UINT32: return v8::Uint32Array::New(buffer, offset, count);
        case Object::TypedArrayType::FLOAT32: return v8::Float32Array::New(buffer, offset, count);
        case Object::TypedArrayType::FLOAT64: return v8::Float64Array::New(buffer, offset, count);
        default: return {};
    }
}

// An ArrayBuffer over a zero-filled block of our own, so that a failed allocation is a null
// result rather than V8 ending the process.
v8::Local<v8::ArrayBuffer> newArrayBuffer(size_t byteLength) {
    if (byteLength == 0) {
        return v8::ArrayBuffer::New(__isolate, 0);
    }
    if (byteLength > v8::TypedArray::kMaxLength) {
        return {};
    }
    void *block = std::calloc(byteLength, 1);
    if (!block) {
        return {};
    }
    std::unique_ptr<v8::BackingStore> store = v8::ArrayBuffer::NewBackingStore(
        block, byteLength, [](void *data, size_t, void *) { std::free(data); }, nullptr);
    return v8::ArrayBuffer::New(__isolate, std::move(store));
}

// The one place that wraps caller memory. This V8 has no sandbox, so the memory is used in
// place; a sandboxed V8 would need a copy into a store of its own here.
v8::Local<v8::ArrayBuffer> wrapExternalMemory(void *contents, size_t byteLength, Object::BufferContentsFreeFunc freeFunc,
                                              void *userData) {
    std::unique_ptr<v8::BackingStore> store =
        v8::ArrayBuffer::NewBackingStore(contents, byteLength, freeFunc ? freeFunc : v8::BackingStore::EmptyDeleter,
                                         userData);
    if (!store) {
        return {};
    }
    return v8::ArrayBuffer::New(__isolate, std::move(store));
}

void logNoneTypedArray() {
    logWithTag(ox::LogLevel::ERROR, "E/", "Don't pass se::Object::TypedArrayType::NONE to createTypedArray API!");
}

class JSBPersistentHandleVisitor : public v8::PersistentHandleVisitor {
public:
    void VisitPersistentHandle(v8::Persistent<v8::Value> *value, uint16_t classId) override {
        if (classId != ObjectWrap::WRAPPER_CLASS_ID) return;
        v8::Local<v8::Value> local = value->Get(__isolate);
        if (local.IsEmpty() || !local->IsObject()) return;
        v8::Local<v8::Object> jsObj = local.As<v8::Object>();
        if (jsObj->InternalFieldCount() != 1) return;
        auto *seObj = static_cast<Object *>(jsObj->GetAlignedPointerFromInternalField(0));
        if (!seObj || !seObj->getPrivateData()) return;
        Object::_finalizeAtTeardown(seObj);
    }
};

} // namespace

Object::~Object() {
    unlinkBound();
    if (_rootCount > 0) {
        _obj.unref();
    }
    // The native pointer must not keep pointing here, nor the script object's field.
    if (_privateObject) {
        clearPrivateData(_clearMappingInFinalizer);
    }
}

Object *Object::_createJSObject(Class *cls, v8::Local<v8::Object> obj) {
    auto *ret = new (std::nothrow) Object();
    if (ret) {
        ret->init(cls, obj);
    }
    return ret;
}

bool Object::init(Class *cls, v8::Local<v8::Object> obj) {
    unlinkBound();
    _cls = cls;
    if (_cls) linkBound();
    _obj.init(obj, this, cls != nullptr);
    _obj.setFinalizeCallback(nativeObjectFinalizeHook);
    return true;
}

Object *Object::createPlainObject() {
    v8::HandleScope scope(__isolate);
    return _createJSObject(nullptr, v8::Object::New(__isolate));
}

Object *Object::createArrayObject(size_t length) {
    v8::HandleScope scope(__isolate);
    if (length > static_cast<size_t>(INT32_MAX)) return nullptr;
    return _createJSObject(nullptr, v8::Array::New(__isolate, static_cast<int>(length)));
}

Object *Object::createArrayBufferObject(const void *data, size_t byteLength) {
    v8::HandleScope scope(__isolate);
    v8::Local<v8::ArrayBuffer> buffer = newArrayBuffer(byteLength);
    if (buffer.IsEmpty()) return nullptr;
    if (data && byteLength > 0) {
        std::memcpy(buffer->Data(), data, byteLength);
    }
    return _createJSObject(nullptr, buffer);
}

Object *Object::createExternalArrayBufferObject(void *contents, size_t byteLength, BufferContentsFreeFunc freeFunc,
                                                void *freeUserData) {
    v8::HandleScope scope(__isolate);
    v8::Local<v8::ArrayBuffer> buffer = wrapExternalMemory(contents, byteLength, freeFunc, freeUserData);
    if (buffer.IsEmpty()) return nullptr;
    return _createJSObject(nullptr, buffer);
}

Object *Object::createTypedArray(TypedArrayType type, const void *data, size_t byteLength) {
    if (type == TypedArrayType::NONE) {
        logNoneTypedArray();
        return nullptr;
    }
    v8::HandleScope scope(__isolate);
    v8::Local<v8::ArrayBuffer> buffer = newArrayBuffer(byteLength);
    if (buffer.IsEmpty()) return nullptr;
    if (data && byteLength > 0) {
        std::memcpy(buffer->Data(), data, byteLength);
    }
    v8::Local<v8::Value> view = newTypedArray(type, buffer, 0, byteLength >> elementSizeShift(type));
    if (view.IsEmpty()) return nullptr;
    return _createJSObject(nullptr, view.As<v8::Object>());
}

Object *Object::createUint8TypedArray(uint8_t *data, size_t byteLength) {
    return createTypedArray(TypedArrayType::UINT8, data, byteLength);
}

Object *Object::createTypedArrayWithBuffer(TypedArrayType type, const Object *obj) {
    return createTypedArrayWithBuffer(type, obj, 0);
}

Object *Object::createTypedArrayWithBuffer(TypedArrayType type, const Object *obj, size_t offset) {
    if (type == TypedArrayType::NONE) {
        logNoneTypedArray();
        return nullptr;
    }
    uint8_t *data = nullptr;
    size_t byteLength = 0;
    if (!obj || !obj->isArrayBuffer() || !obj->getArrayBufferData(&data, &byteLength) || offset > byteLength) {
        logWithTag(ox::LogLevel::ERROR, "E/", "createTypedArrayWithBuffer: not an ArrayBuffer or offset %zu out of range",
                   offset);
        return nullptr;
    }
    return createTypedArrayWithBuffer(type, obj, offset, byteLength - offset);
}

Object *Object::createTypedArrayWithBuffer(TypedArrayType type, const Object *obj, size_t offset, size_t byteLength) {
    if (type == TypedArrayType::NONE) {
        logNoneTypedArray();
        return nullptr;
    }
    // A view outside its buffer, or misaligned, would let script reach foreign memory or make
    // V8 abort; refuse it.
    uint8_t *data = nullptr;
    size_t bufferLength = 0;
    const uint32_t shift = elementSizeShift(type);
    if (!obj || !obj->isArrayBuffer() || !obj->getArrayBufferData(&data, &bufferLength) || offset > bufferLength ||
        byteLength > bufferLength - offset || (offset & ((size_t{1} << shift) - 1)) != 0) {
        logWithTag(ox::LogLevel::ERROR, "E/",
                   "createTypedArrayWithBuffer: view (offset %zu, %zu bytes) does not fit the buffer", offset,
                   byteLength);
        return nullptr;
    }
    v8::HandleScope scope(__isolate);
    v8::Local<v8::ArrayBuffer> buffer = obj->_getJSObject().As<v8::ArrayBuffer>();
    v8::Local<v8::Value> view = newTypedArray(type, buffer, offset, byteLength >> shift);
    if (view.IsEmpty()) return nullptr;
    return _createJSObject(nullptr, view.As<v8::Object>());
}

Object *Object::createJSONObject(const std::string &jsonStr) {
    v8::HandleScope scope(__isolate);
    if (jsonStr.size() > static_cast<size_t>(v8::String::kMaxLength)) return nullptr;
    v8::Local<v8::String> text;
    if (!v8::String::NewFromUtf8(__isolate, jsonStr.data(), v8::NewStringType::kNormal,
                                 static_cast<int>(jsonStr.size()))
             .ToLocal(&text)) {
        return nullptr;
    }
    v8::Local<v8::Value> parsed;
    if (!v8::JSON::Parse(currentContext(), text).ToLocal(&parsed) || !parsed->IsObject()) {
        return nullptr;
    }
    return _createJSObject(nullptr, parsed.As<v8::Object>());
}

Object *Object::createJSONObject(std::u16string &&jsonStr) {
    // V8 disposes of the resource of an empty text at once; such text is no JSON anyway.
    if (jsonStr.empty()) return nullptr;
    v8::HandleScope scope(__isolate);
    auto *resource = new (std::nothrow) internal::ExternalStringResource(std::move(jsonStr));
    if (!resource) return nullptr;
    v8::Local<v8::String> text;
    if (!v8::String::NewExternalTwoByte(__isolate, resource).ToLocal(&text)) {
        delete resource;
        return nullptr;
    }
    v8::Local<v8::Value> parsed;
    if (!v8::JSON::Parse(currentContext(), text).ToLocal(&parsed)) {
        // The error message may still show the text; V8 releases it with the string.
        return nullptr;
    }
    resource->freeMemory();
    if (!parsed->IsObject()) return nullptr;
    return _createJSObject(nullptr, parsed.As<v8::Object>());
}

Object *Object::createMapObject() {
    v8::HandleScope scope(__isolate);
    return _createJSObject(nullptr, v8::Map::New(__isolate));
}

Object *Object::createSetObject() {
    v8::HandleScope scope(__isolate);
    return _createJSObject(nullptr, v8::Set::New(__isolate));
}

Object *Object::createPromise() {
    v8::HandleScope scope(__isolate);
    v8::Local<v8::Promise::Resolver> resolver;
    if (!v8::Promise::Resolver::New(engineContext()).ToLocal(&resolver)) return nullptr;
    Object *promise = _createJSObject(nullptr, resolver->GetPromise());
    if (!promise) return nullptr;
    auto *handle = new (std::nothrow) v8::Global<v8::Promise::Resolver>(__isolate, resolver);
    if (!handle) {
        promise->decRef();
        return nullptr;
    }
    resolverMap.emplace(promise, handle);
    return promise;
}

namespace {
void settlePromise(const Object *promise, const Value &value, bool resolve) {
    auto it = Object::resolverMap.find(const_cast<Object *>(promise));
    if (it == Object::resolverMap.end()) return;
    v8::HandleScope scope(__isolate);
    v8::Local<v8::Context> context = engineContext();
    v8::Local<v8::Value> jsValue;
    internal::seToJsValue(__isolate, value, &jsValue);
    if (jsValue.IsEmpty()) jsValue = v8::Undefined(__isolate);
    v8::Local<v8::Promise::Resolver> resolver = it->second->Get(__isolate);
    if (resolve) {
        (void)resolver->Resolve(context, jsValue).FromMaybe(false);
    } else {
        (void)resolver->Reject(context, jsValue).FromMaybe(false);
    }
    it->second->Reset();
    delete it->second;
    Object::resolverMap.erase(it);
}
} // namespace

void Object::resolverPromise(const Object *promise, const Value &value) { settlePromise(promise, value, true); }

void Object::rejectPromise(const Object *promise, const Value &value) { settlePromise(promise, value, false); }

Object *Object::createProxyTarget(Object *proxy) {
    if (!proxy || !proxy->isProxy()) return nullptr;
    v8::HandleScope scope(__isolate);
    v8::Local<v8::Value> target = proxy->getProxyTarget();
    if (target.IsEmpty() || !target->IsObject()) return nullptr;
    return _createJSObject(nullptr, target.As<v8::Object>());
}

Object *Object::createObjectWithClass(Class *cls) {
    if (!cls) return nullptr;
    v8::HandleScope scope(__isolate);
    v8::Local<v8::Object> jsObj = Class::_createJSObjectWithClass(cls);
    if (jsObj.IsEmpty()) return nullptr;
    return _createJSObject(cls, jsObj);
}

Object *Object::createWithOwnedPrivate(Class *cls, PrivateObjectBase *holder) {
    if (!cls || !holder || !ObjectWrap::isIsolateValid()) return nullptr;
    v8::HandleScope scope(__isolate);
    v8::Local<v8::Object> jsObj = Class::_createJSObjectWithClass(cls);
    if (jsObj.IsEmpty() || jsObj->InternalFieldCount() != 1) return nullptr;
    Object *obj = _createJSObject(cls, jsObj);
    if (!obj) return nullptr;
    // What setPrivateObject does, on the handle in hand and without the pointer map.
    obj->_obj.wrap(jsObj, obj);
    obj->_privateObject = holder;
    obj->_privateData = holder->getRawPointer();
    obj->_clearMappingInFinalizer = false;
    return obj;
}

bool Object::replaceOwnedPrivate(PrivateObjectBase *holder) {
    // Objects entered in the pointer map would keep the old pointer there.
    if (!holder || !_privateObject || _clearMappingInFinalizer) return false;
    PrivateObjectBase *old = _privateObject;
    _privateObject = holder;
    _privateData = holder->getRawPointer();
    delete old;
    return true;
}

Object *Object::createObjectWithConstructor(Object *constructor) {
    return createObjectWithConstructor(constructor, EmptyValueArray);
}

Object *Object::createObjectWithConstructor(Object *constructor, const ValueList &args) {
    if (!constructor) return nullptr;
    v8::HandleScope scope(__isolate);
    v8::Local<v8::Object> ctor = constructor->_getJSObject();
    if (ctor.IsEmpty() || !ctor->IsFunction()) return nullptr;
    std::vector<v8::Local<v8::Value>> jsArgs;
    internal::seToJsArgs(__isolate, args, &jsArgs);
    for (const auto &arg : jsArgs) {
        if (arg.IsEmpty()) return nullptr;
    }
    v8::Local<v8::Object> created;
    if (!ctor.As<v8::Function>()
             ->NewInstance(currentContext(), static_cast<int>(jsArgs.size()), jsArgs.data())
             .ToLocal(&created)) {
        return nullptr;
    }
    return _createJSObject(nullptr, created);
}

Object *Object::getObjectWithPtr(void *ptr) {
    if (!NativePtrToObjectMap::isValid()) return nullptr;
    auto range = NativePtrToObjectMap::__nativePtrToObjectMap->equal_range(ptr);
    Object *found = nullptr;
    for (auto it = range.first; it != range.second; ++it) {
        found = it->second;
    }
    if (found) found->incRef();
    return found;
}

v8::Local<v8::Object> Object::_getJSObject() const { return const_cast<ObjectWrap &>(_obj).handle(__isolate); }

bool Object::getProperty(const char *name, Value *out, bool cachePropertyName) {
    out->setUndefined();
    v8::HandleScope scope(__isolate);
    v8::Local<v8::Object> self = _getJSObject();
    if (self.IsEmpty()) return false;
    v8::Local<v8::String> key;
    if (!propertyName(name, cachePropertyName).ToLocal(&key)) return false;
    v8::Local<v8::Context> context = currentContext();
    if (!self->Has(context, key).FromMaybe(false)) return false;
    v8::Local<v8::Value> value;
    if (!self->Get(context, key).ToLocal(&value)) return false;
    internal::jsToSeValue(__isolate, value, out);
    return true;
}

bool Object::getProperty(const PropertyName &name, Value *out) {
    if (!ScriptEngine::getInstance()) return getProperty(name.c_str(), out, false);
    v8::HandleScope scope(__isolate);
    return getPropertyIn(currentContext(), _getJSObject(), name, out);
}

bool Object::pooledKey(const PropertyName &name, v8::Local<v8::String> *key) {
    ScriptEngine *engine = ScriptEngine::getInstance();
    if (!engine) return false;
    ScriptEngine::VMStringPool &pool = engine->_getStringPool();
    if (name._generation != pool.generation()) {
        name._pooled = pool.handle(__isolate, name.c_str());
        name._generation = pool.generation();
    }
    if (!name._pooled || name._pooled->IsEmpty()) return false;
    // The pool holds its strings strongly until the engine ends: the key is used in place,
    // without a handle of its own.
    static_assert(sizeof(*key) == sizeof(*name._pooled), "a strong handle is the address of its slot, as a local one");
    std::memcpy(static_cast<void *>(key), static_cast<const void *>(name._pooled), sizeof(*key));
    return true;
}

bool Object::getPropertyIn(v8::Local<v8::Context> context, v8::Local<v8::Object> self, const PropertyName &name,
                           Value *out) {
    out->setUndefined();
    v8::Local<v8::String> key;
    if (self.IsEmpty() || !pooledKey(name, &key)) return false;
    // A proxy sees its traps in the order the other form calls them.
    if (self->IsProxy() && !self->Has(context, key).FromMaybe(false)) return false;
    v8::Local<v8::Value> value;
    if (!self->Get(context, key).ToLocal(&value)) return false;
    // Only an undefined value can stand for a missing property: one more look tells them apart.
    if (value->IsUndefined() && !self->IsProxy() && !self->Has(context, key).FromMaybe(false)) return false;
    internal::jsToSeValue(__isolate, value, out);
    return true;
}

bool Object::readMemberIn(v8::Local<v8::Context> context, v8::Local<v8::Object> self, const PropertyName &name,
                          v8::Local<v8::Value> *out) {
    v8::Local<v8::String> key;
    if (self.IsEmpty() || !pooledKey(name, &key)) return false;
    if (self->IsProxy() && !self->Has(context, key).FromMaybe(false)) return false;
    return self->Get(context, key).ToLocal(out) && !(*out)->IsNullOrUndefined();
}

namespace {
bool sealedAgainst(v8::Local<v8::Object> self, const char *name);
} // namespace

bool Object::setProperty(const char *name, const Value &value) {
    v8::HandleScope scope(__isolate);
    v8::Local<v8::Object> self = _getJSObject();
    v8::Local<v8::String> key;
    if (self.IsEmpty() || sealedAgainst(self, name) || !propertyName(name, true).ToLocal(&key)) return false;
    v8::Local<v8::Value> jsValue;
    internal::seToJsValue(__isolate, value, &jsValue);
    if (jsValue.IsEmpty()) return false;
    return !self->Set(currentContext(), key, jsValue).IsNothing();
}

bool Object::deleteProperty(const char *name) {
    v8::HandleScope scope(__isolate);
    v8::Local<v8::Object> self = _getJSObject();
    v8::Local<v8::String> key;
    if (self.IsEmpty() || !propertyName(name, false).ToLocal(&key)) return false;
    return self->Delete(currentContext(), key).FromMaybe(false);
}

namespace {
// Functions set on a class's prototype check their receivers as the class's own members do.
v8::Local<v8::Value> memberDataOf(Object *obj) {
    Class *cls = obj->_getClass();
    return cls && cls->getProto() == obj ? cls->_memberData(nullptr) : v8::Local<v8::Value>();
}

// Sealed objects carry this private key; registrations in progress lift the seal.
v8::Local<v8::Private> sealKey() {
    return v8::Private::ForApi(__isolate, v8::String::NewFromUtf8Literal(__isolate, "se.sealedMembers"));
}
int gOpenRegistrations = 0;

// Whether defining `name` on self is refused: self is sealed and no registration is running.
bool sealedAgainst(v8::Local<v8::Object> self, const char *name) {
    if (gOpenRegistrations > 0 || !self->HasPrivate(currentContext(), sealKey()).FromMaybe(false)) return false;
    OX_LOGE("Member '%s' is not defined: the members of a generated class come from its declarations "
            "(declare a hand-written member there)",
            name);
    return true;
}
} // namespace

void Object::sealMembers() {
    v8::HandleScope scope(__isolate);
    v8::Local<v8::Object> self = _getJSObject();
    if (!self.IsEmpty()) (void)self->SetPrivate(currentContext(), sealKey(), v8::True(__isolate));
}

Object::MemberRegistration::MemberRegistration() { ++gOpenRegistrations; }
Object::MemberRegistration::~MemberRegistration() { --gOpenRegistrations; }

bool Object::defineProperty(const char *name, v8::FunctionCallback getter, v8::FunctionCallback setter) {
    v8::HandleScope scope(__isolate);
    v8::Local<v8::Object> self = _getJSObject();
    v8::Local<v8::String> key;
    if (self.IsEmpty() || sealedAgainst(self, name) || !propertyName(name, false).ToLocal(&key)) return false;
    v8::Local<v8::Context> context = currentContext();
    v8::Local<v8::Function> getterFn;
    v8::Local<v8::Function> setterFn;
    v8::Local<v8::Value> data = memberDataOf(this);
    // V8 needs a getter function: a setter-only property reads undefined through an empty one.
    const v8::FunctionCallback readAs = getter ? getter : [](const v8::FunctionCallbackInfo<v8::Value> &) {};
    if (!v8::Function::New(context, readAs, data).ToLocal(&getterFn)) return false;
    if (setter) setterFn = v8::Function::New(context, setter, data).FromMaybe(v8::Local<v8::Function>());
    self->SetAccessorProperty(key, getterFn, setterFn);
    return true;
}

bool Object::defineOwnProperty(const char *name, const Value &value, bool writable, bool enumerable,
                               bool configurable) {
    v8::HandleScope scope(__isolate);
    v8::Local<v8::Object> self = _getJSObject();
    v8::Local<v8::String> key;
    if (self.IsEmpty() || sealedAgainst(self, name) || !propertyName(name, false).ToLocal(&key)) return false;
    int attr = v8::None;
    if (!writable) attr |= v8::ReadOnly;
    if (!enumerable) attr |= v8::DontEnum;
    if (!configurable) attr |= v8::DontDelete;
    v8::Local<v8::Value> jsValue;
    internal::seToJsValue(__isolate, value, &jsValue);
    if (jsValue.IsEmpty()) return false;
    return self->DefineOwnProperty(currentContext(), key, jsValue, static_cast<v8::PropertyAttribute>(attr))
        .FromMaybe(false);
}

bool Object::defineFunction(const char *funcName, v8::FunctionCallback func) {
    v8::HandleScope scope(__isolate);
    v8::Local<v8::Object> self = _getJSObject();
    v8::Local<v8::String> key;
    if (self.IsEmpty() || sealedAgainst(self, funcName) || !propertyName(funcName, false).ToLocal(&key)) return false;
    v8::Local<v8::Context> context = currentContext();
    v8::Local<v8::Function> fn;
    if (!v8::Function::New(context, func, memberDataOf(this)).ToLocal(&fn)) return false;
    return self->Set(context, key, fn).FromMaybe(false);
}

bool Object::getAllKeys(std::vector<std::string> *allKeys) const {
    v8::HandleScope scope(__isolate);
    v8::Local<v8::Object> self = _getJSObject();
    if (self.IsEmpty()) return false;
    v8::Local<v8::Context> context = currentContext();
    v8::Local<v8::Array> keys;
    if (!self->GetOwnPropertyNames(context, static_cast<v8::PropertyFilter>(v8::ONLY_ENUMERABLE | v8::SKIP_SYMBOLS),
                                   v8::KeyConversionMode::kKeepNumbers)
             .ToLocal(&keys)) {
        return false;
    }
    for (uint32_t i = 0, n = keys->Length(); i < n; ++i) {
        v8::Local<v8::Value> key;
        if (!keys->Get(context, i).ToLocal(&key)) {
            allKeys->clear();
            return false;
        }
        // Index keys (numbers up to 2^32 - 2) keep their text; script's own conversion gives it.
        if (key->IsNumber() || key->IsString()) allKeys->push_back(utf8(key));
    }
    return true;
}

bool Object::isFunction() const {
    v8::HandleScope scope(__isolate);
    v8::Local<v8::Object> self = _getJSObject();
    return !self.IsEmpty() && self->IsFunction();
}

bool Object::_isNativeFunction() const {
    return isFunction() && toString().find("[native code]") != std::string::npos;
}

bool Object::call(const ValueList &args, Object *thisObject, Value *rval) {
    v8::HandleScope scope(__isolate);
    v8::Local<v8::Object> self = _getJSObject();
    if (self.IsEmpty() || !self->IsFunction()) return false;

    const size_t argc = args.size();
    v8::Local<v8::Value> stackArgs[MAX_STACK_ARGS];
    std::vector<v8::Local<v8::Value>> heapArgs;
    v8::Local<v8::Value> *argv = stackArgs;
    if (argc > MAX_STACK_ARGS) {
        heapArgs.resize(argc);
        argv = heapArgs.data();
    }
    for (size_t i = 0; i < argc; ++i) {
        internal::seToJsValue(__isolate, args[i], &argv[i]);
    }

    v8::Local<v8::Value> receiver = v8::Undefined(__isolate);
    if (thisObject) {
        v8::Local<v8::Object> thisHandle = thisObject->_getJSObject();
        if (thisHandle.IsEmpty()) return false;
        receiver = thisHandle;
    }
    for (size_t i = 0; i < argc; ++i) {
        if (argv[i].IsEmpty()) return false;
    }

    v8::Local<v8::Context> context = engineContext();
    v8::Local<v8::Value> result;
    // What the function throws ends here, reported once as uncaught: the native code that called
    // it goes on, and so does the script that called that code (it never sees the exception).
    const v8::TryCatch caught(__isolate);
    const uint64_t reportsBefore = internal::errorReportCount();
    if (self.As<v8::Function>()->Call(context, receiver, static_cast<int>(argc), argv).ToLocal(&result)) {
        if (rval) internal::jsToSeValue(__isolate, result, rval);
        return true;
    }
    ScriptEngine *engine = ScriptEngine::getInstance();
    if (engine && caught.HasCaught()) engine->reportException(__isolate, caught);
    // A script error was reported as it was thrown; only a failure nobody told of is logged here.
    if (internal::errorReportCount() == reportsBefore) {
        SE_REPORT_ERROR("Invoking function (%p) failed!", static_cast<void *>(this));
    }
    if (engine) engine->clearException();
    return false;
}

bool Object::isArray() const {
    v8::HandleScope scope(__isolate);
    v8::Local<v8::Object> self = _getJSObject();
    return !self.IsEmpty() && self->IsArray();
}

bool Object::getArrayLength(uint32_t *length) const {
    *length = 0;
    v8::HandleScope scope(__isolate);
    v8::Local<v8::Object> self = _getJSObject();
    if (self.IsEmpty()) return true;
    if (self->IsArray()) {
        *length = self.As<v8::Array>()->Length();
        return true;
    }
    v8::Local<v8::Context> context = currentContext();
    v8::Local<v8::Value> value;
    if (self->Get(context, v8::String::NewFromUtf8Literal(__isolate, "length")).ToLocal(&value)) {
        *length = value->Uint32Value(context).FromMaybe(0);
    }
    return true;
}

bool Object::holdsArrayElements(uint32_t length) const {
    if (length == 0) return true;
    v8::HandleScope scope(__isolate);
    v8::Local<v8::Object> self = _getJSObject();
    if (self.IsEmpty()) return false;
    v8::Local<v8::Context> context = currentContext();
    v8::Local<v8::Array> keys;
    if (!self->GetOwnPropertyNames(context, v8::SKIP_SYMBOLS, v8::KeyConversionMode::kKeepNumbers).ToLocal(&keys) ||
        keys->Length() < length) {
        return false;
    }
    // Indices come first, ascending and as numbers: index length - 1 at place length - 1 means
    // every index below it is there too.
    v8::Local<v8::Value> key;
    return keys->Get(context, length - 1).ToLocal(&key) && key->IsNumber() &&
           key.As<v8::Number>()->Value() == static_cast<double>(length - 1);
}

bool Object::getArrayElement(uint32_t index, Value *data) const {
    v8::HandleScope scope(__isolate);
    v8::Local<v8::Object> self = _getJSObject();
    v8::Local<v8::Value> value;
    if (self.IsEmpty() || !self->Get(currentContext(), index).ToLocal(&value)) return false;
    internal::jsToSeValue(__isolate, value, data);
    return true;
}

bool Object::setArrayElement(uint32_t index, const Value &data) {
    v8::HandleScope scope(__isolate);
    v8::Local<v8::Object> self = _getJSObject();
    if (self.IsEmpty()) return false;
    v8::Local<v8::Value> jsValue;
    internal::seToJsValue(__isolate, data, &jsValue);
    if (jsValue.IsEmpty()) return false;
    return self->Set(currentContext(), index, jsValue).FromMaybe(false);
}

bool Object::isArrayBuffer() const {
    v8::HandleScope scope(__isolate);
    v8::Local<v8::Object> self = _getJSObject();
    return !self.IsEmpty() && self->IsArrayBuffer();
}

bool Object::getArrayBufferData(uint8_t **ptr, size_t *length) const {
    v8::HandleScope scope(__isolate);
    v8::Local<v8::Object> self = _getJSObject();
    if (self.IsEmpty() || !self->IsArrayBuffer()) {
        *ptr = nullptr;
        if (length) *length = 0;
        return false;
    }
    v8::Local<v8::ArrayBuffer> buffer = self.As<v8::ArrayBuffer>();
    *ptr = static_cast<uint8_t *>(buffer->Data());
    if (length) *length = buffer->ByteLength();
    return true;
}

bool Object::detachArrayBuffer() {
    v8::HandleScope scope(__isolate);
    v8::Local<v8::Object> self = _getJSObject();
    if (self.IsEmpty() || !self->IsArrayBuffer()) return false;
    v8::Local<v8::ArrayBuffer> buffer = self.As<v8::ArrayBuffer>();
    if (!buffer->IsDetachable()) return false;
    buffer->Detach();
    return true;
}

bool Object::isTypedArray() const {
    v8::HandleScope scope(__isolate);
    v8::Local<v8::Object> self = _getJSObject();
    return !self.IsEmpty() && self->IsTypedArray();
}

Object::TypedArrayType Object::getTypedArrayType() const {
    v8::HandleScope scope(__isolate);
    return typedArrayTypeOf(_getJSObject());
}

Object::TypedArrayType Object::typedArrayTypeOf(v8::Local<v8::Object> self) {
    if (self.IsEmpty()) return TypedArrayType::NONE;
    // Float views first: matrices and vertex data, the commonest on per-frame calls.
    if (self->IsFloat32Array()) return TypedArrayType::FLOAT32;
    if (self->IsInt8Array()) return TypedArrayType::INT8;
    if (self->IsInt16Array()) return TypedArrayType::INT16;
    if (self->IsInt32Array()) return TypedArrayType::INT32;
    if (self->IsUint8Array()) return TypedArrayType::UINT8;
    if (self->IsUint8ClampedArray()) return TypedArrayType::UINT8_CLAMPED;
    if (self->IsUint16Array()) return TypedArrayType::UINT16;
    if (self->IsUint32Array()) return TypedArrayType::UINT32;
    if (self->IsFloat64Array()) return TypedArrayType::FLOAT64;
    return TypedArrayType::NONE;
}

bool Object::getTypedArrayData(uint8_t **ptr, size_t *length) const {
    v8::HandleScope scope(__isolate);
    return typedArrayDataOf(_getJSObject(), ptr, length);
}

bool Object::typedArrayDataOf(v8::Local<v8::Object> self, uint8_t **ptr, size_t *length) {
    if (self.IsEmpty() || !self->IsTypedArray()) {
        *ptr = nullptr;
        if (length) *length = 0;
        return false;
    }
    v8::Local<v8::TypedArray> view = self.As<v8::TypedArray>();
    *ptr = static_cast<uint8_t *>(view->Buffer()->Data()) + view->ByteOffset();
    if (length) *length = view->ByteLength();
    return true;
}

bool Object::getTypedArrayView(Value *buffer, uint32_t *byteOffset, uint32_t *byteLength) const {
    v8::HandleScope scope(__isolate);
    v8::Local<v8::Object> self = _getJSObject();
    if (self.IsEmpty() || !self->IsTypedArray()) return false;
    v8::Local<v8::TypedArray> view = self.As<v8::TypedArray>();
    v8::Local<v8::ArrayBuffer> jsBuffer = view->Buffer();
    const size_t offset = view->ByteOffset();
    const size_t length = view->ByteLength();
    const size_t bufferLength = jsBuffer->ByteLength();
    if (offset > bufferLength || length > bufferLength - offset || bufferLength > UINT32_MAX) return false;
    internal::jsToSeValue(__isolate, jsBuffer, buffer);
    if (!buffer->isObject()) return false;
    *byteOffset = static_cast<uint32_t>(offset);
    *byteLength = static_cast<uint32_t>(length);
    return true;
}

#define SE_OBJECT_KIND_TEST(method, v8Test)             \
    bool Object::method() const {                       \
        v8::HandleScope scope(__isolate);               \
        v8::Local<v8::Object> self = _getJSObject();    \
        return !self.IsEmpty() && self->v8Test();       \
    }
SE_OBJECT_KIND_TEST(isMap, IsMap)
SE_OBJECT_KIND_TEST(isWeakMap, IsWeakMap)
SE_OBJECT_KIND_TEST(isSet, IsSet)
SE_OBJECT_KIND_TEST(isWeakSet, IsWeakSet)
SE_OBJECT_KIND_TEST(isProxy, IsProxy)
#undef SE_OBJECT_KIND_TEST

namespace {
template <typename T>
v8::Local<T> asKind(v8::Local<v8::Object> self, bool (v8::Value::*test)() const) {
    if (self.IsEmpty() || !((*self)->*test)()) return {};
    return self.As<T>();
}

v8::Local<v8::Value> toJs(const Value &value) {
    v8::Local<v8::Value> jsValue;
    internal::seToJsValue(__isolate, value, &jsValue);
    return jsValue;
}
} // namespace

void Object::clearMap() {
    v8::HandleScope scope(__isolate);
    v8::Local<v8::Map> map = asKind<v8::Map>(_getJSObject(), &v8::Value::IsMap);
    if (!map.IsEmpty()) map->Clear();
}

bool Object::removeMapElement(const Value &key) {
    v8::HandleScope scope(__isolate);
    v8::Local<v8::Map> map = asKind<v8::Map>(_getJSObject(), &v8::Value::IsMap);
    v8::Local<v8::Value> jsKey = toJs(key);
    if (map.IsEmpty() || jsKey.IsEmpty()) return false;
    return map->Delete(currentContext(), jsKey).FromMaybe(false);
}

bool Object::getMapElement(const Value &key, Value *outValue) const {
    if (!outValue) return false;
    outValue->setUndefined();
    v8::HandleScope scope(__isolate);
    v8::Local<v8::Map> map = asKind<v8::Map>(_getJSObject(), &v8::Value::IsMap);
    v8::Local<v8::Value> jsKey = toJs(key);
    v8::Local<v8::Value> value;
    if (map.IsEmpty() || jsKey.IsEmpty() || !map->Get(currentContext(), jsKey).ToLocal(&value)) return false;
    internal::jsToSeValue(__isolate, value, outValue);
    return true;
}

bool Object::setMapElement(const Value &key, const Value &value) {
    v8::HandleScope scope(__isolate);
    v8::Local<v8::Map> map = asKind<v8::Map>(_getJSObject(), &v8::Value::IsMap);
    v8::Local<v8::Value> jsKey = toJs(key);
    v8::Local<v8::Value> jsValue = toJs(value);
    if (map.IsEmpty() || jsKey.IsEmpty() || jsValue.IsEmpty()) return false;
    return !map->Set(currentContext(), jsKey, jsValue).IsEmpty();
}

uint32_t Object::getMapSize() const {
    v8::HandleScope scope(__isolate);
    v8::Local<v8::Map> map = asKind<v8::Map>(_getJSObject(), &v8::Value::IsMap);
    return map.IsEmpty() ? 0 : static_cast<uint32_t>(map->Size());
}

std::vector<std::pair<Value, Value>> Object::getAllElementsInMap() const {
    std::vector<std::pair<Value, Value>> out;
    v8::HandleScope scope(__isolate);
    v8::Local<v8::Map> map = asKind<v8::Map>(_getJSObject(), &v8::Value::IsMap);
    if (map.IsEmpty()) return out;
    v8::Local<v8::Array> flat = map->AsArray(); // key, value, key, value, ...
    v8::Local<v8::Context> context = currentContext();
    for (uint32_t i = 0; i + 1 < flat->Length(); i += 2) {
        v8::Local<v8::Value> key;
        v8::Local<v8::Value> value;
        if (!flat->Get(context, i).ToLocal(&key) || !flat->Get(context, i + 1).ToLocal(&value)) break;
        std::pair<Value, Value> entry;
        internal::jsToSeValue(__isolate, key, &entry.first);
        internal::jsToSeValue(__isolate, value, &entry.second);
        out.push_back(std::move(entry));
    }
    return out;
}

void Object::clearSet() {
    v8::HandleScope scope(__isolate);
    v8::Local<v8::Set> set = asKind<v8::Set>(_getJSObject(), &v8::Value::IsSet);
    if (!set.IsEmpty()) set->Clear();
}

bool Object::removeSetElement(const Value &value) {
    v8::HandleScope scope(__isolate);
    v8::Local<v8::Set> set = asKind<v8::Set>(_getJSObject(), &v8::Value::IsSet);
    v8::Local<v8::Value> jsValue = toJs(value);
    if (set.IsEmpty() || jsValue.IsEmpty()) return false;
    return set->Delete(currentContext(), jsValue).FromMaybe(false);
}

bool Object::addSetElement(const Value &value) {
    v8::HandleScope scope(__isolate);
    v8::Local<v8::Set> set = asKind<v8::Set>(_getJSObject(), &v8::Value::IsSet);
    v8::Local<v8::Value> jsValue = toJs(value);
    if (set.IsEmpty() || jsValue.IsEmpty()) return false;
    return !set->Add(currentContext(), jsValue).IsEmpty();
}

bool Object::isElementInSet(const Value &value) const {
    v8::HandleScope scope(__isolate);
    v8::Local<v8::Set> set = asKind<v8::Set>(_getJSObject(), &v8::Value::IsSet);
    v8::Local<v8::Value> jsValue = toJs(value);
    if (set.IsEmpty() || jsValue.IsEmpty()) return false;
    return set->Has(currentContext(), jsValue).FromMaybe(false);
}

uint32_t Object::getSetSize() const {
    v8::HandleScope scope(__isolate);
    v8::Local<v8::Set> set = asKind<v8::Set>(_getJSObject(), &v8::Value::IsSet);
    return set.IsEmpty() ? 0 : static_cast<uint32_t>(set->Size());
}

ValueList Object::getAllElementsInSet() const {
    ValueList out;
    v8::HandleScope scope(__isolate);
    v8::Local<v8::Set> set = asKind<v8::Set>(_getJSObject(), &v8::Value::IsSet);
    if (set.IsEmpty()) return out;
    v8::Local<v8::Array> items = set->AsArray();
    v8::Local<v8::Context> context = currentContext();
    out.resize(items->Length());
    for (uint32_t i = 0; i < items->Length(); ++i) {
        v8::Local<v8::Value> item;
        if (items->Get(context, i).ToLocal(&item)) internal::jsToSeValue(__isolate, item, &out[i]);
    }
    return out;
}

v8::Local<v8::Value> Object::getProxyTarget() const {
    v8::EscapableHandleScope scope(__isolate);
    v8::Local<v8::Object> self = _getJSObject();
    if (self.IsEmpty() || !self->IsProxy()) return {};
    return scope.Escape(self.As<v8::Proxy>()->GetTarget());
}

void Object::setPrivateObject(PrivateObjectBase *data) {
    // One holder per object: a second one replaces the first instead of leaving it behind.
    if (_privateObject) {
        clearPrivateData(true);
    }
    if (ObjectWrap::isIsolateValid()) {
        v8::HandleScope scope(__isolate);
        internal::setPrivate(__isolate, _obj, this);
    }
    _privateObject = data;
    _privateData = data ? data->getRawPointer() : nullptr;
    if (_privateData && NativePtrToObjectMap::isValid()) {
        NativePtrToObjectMap::emplace(_privateData, this);
    }
}

void Object::clearPrivateData(bool clearMapping) {
    if (!_privateObject) return;
    if (clearMapping && _privateData && NativePtrToObjectMap::isValid()) {
        NativePtrToObjectMap::erase(_privateData, this);
    }
    if (ObjectWrap::isIsolateValid()) {
        v8::HandleScope scope(__isolate);
        internal::clearPrivate(__isolate, _obj);
    }
    delete _privateObject;
    _privateObject = nullptr;
    _privateData = nullptr;
}

void Object::root() {
    if (_rootCount == 0) {
        _obj.ref();
    }
    ++_rootCount;
}

void Object::unroot() {
    if (_rootCount == 0) return;
    if (--_rootCount == 0) {
        _obj.unref();
    }
}

bool Object::strictEquals(Object *other) {
    v8::HandleScope scope(__isolate);
    v8::Local<v8::Object> a = _getJSObject();
    v8::Local<v8::Object> b = other ? other->_getJSObject() : v8::Local<v8::Object>();
    if (a.IsEmpty() || b.IsEmpty()) return a.IsEmpty() && b.IsEmpty();
    return a->StrictEquals(b);
}

namespace {
bool callNativeRefFunction(const char *name, Object *owner, Object *target) {
    ScriptEngine *engine = ScriptEngine::getInstance();
    Object *global = engine ? engine->getGlobalObject() : nullptr;
    if (!global) return false;
    Value jsb;
    if (!global->getProperty("jsb", &jsb, true) || !jsb.isObject()) return false;
    Value fn;
    if (!jsb.toObject()->getProperty(name, &fn, true) || !fn.isObject() || !fn.toObject()->isFunction()) return false;
    ValueList args;
    args.emplace_back(owner);
    args.emplace_back(target);
    fn.toObject()->call(args, global);
    return true;
}
} // namespace

bool Object::attachObject(Object *target) { return callNativeRefFunction("registerNativeRef", this, target); }

bool Object::detachObject(Object *target) { return callNativeRefFunction("unregisterNativeRef", this, target); }

std::string Object::toString() const {
    v8::HandleScope scope(__isolate);
    v8::Local<v8::Object> self = _getJSObject();
    if (self.IsEmpty()) return {};
    return utf8(self);
}

std::string Object::toStringExt() const {
    if (isFunction()) return "[function]";
    if (isArray()) return "[array]";
    if (isArrayBuffer()) return "[arraybuffer]";
    if (isTypedArray()) return "[typedarray]";
    std::vector<std::string> keys;
    getAllKeys(&keys);
    std::string text = "{";
    for (const auto &key : keys) {
        text += key;
        text += ", ";
    }
    text += "}";
    return text;
}

void Object::setIsolate(v8::Isolate *isolate) {
    __isolate = isolate;
    ObjectWrap::setIsolateValid(isolate != nullptr);
}

void Object::_forgetNativePtrMapping() {
    if (_clearMappingInFinalizer && _privateData && NativePtrToObjectMap::isValid()) {
        NativePtrToObjectMap::erase(_privateData, this);
    }
}

void Object::runFinalizer() {
    if (_finalizeCb) {
        _finalizeCb(this);
    } else if (_cls) {
        if (auto finalize = _cls->_getFinalizeFunction()) finalize(this);
    }
}

void Object::nativeObjectFinalizeHook(Object *seObj) {
    if (!seObj) return;
    seObj->_forgetNativePtrMapping();
    seObj->runFinalizer();
    seObj->decRef();
}

void Object::forEachHolding(const std::function<void(Object *)> &visit) {
    for (Object *obj = __boundObjects; obj; obj = obj->_nextBound) {
        if (obj->_privateData) visit(obj);
    }
}

void Object::linkBound() {
    _nextBound = __boundObjects;
    if (__boundObjects) __boundObjects->_prevBound = this;
    __boundObjects = this;
}

void Object::unlinkBound() {
    if (!_cls) return;
    if (_prevBound) {
        _prevBound->_nextBound = _nextBound;
    } else if (__boundObjects == this) {
        __boundObjects = _nextBound;
    }
    if (_nextBound) _nextBound->_prevBound = _prevBound;
    _prevBound = _nextBound = nullptr;
}

// Script gives up the object for good: no weak callback may come for it afterwards.
void Object::releaseScriptHandle() {
    v8::Persistent<v8::Object> &handle = _obj.persistent();
    if (!handle.IsEmpty()) {
        handle.ClearWeak();
        handle.Reset();
    }
}

void Object::_finalizeAtTeardown(Object *seObj) {
    if (NativePtrToObjectMap::isValid()) {
        NativePtrToObjectMap::erase(seObj->_privateData, seObj);
    }
    // A reference native code still holds must not be finalized a second time by a later
    // collection.
    seObj->releaseScriptHandle();
    seObj->runFinalizer();
    if (seObj->getRefCount() != 1) {
        ox::Log::logMessage(0, ox::LogLevel::WARN, "se::Object (%p) reference count (%u) is not 1",
                            static_cast<void *>(seObj), seObj->getRefCount());
    }
    seObj->decRef();
}

void Object::cleanup() {
    if (!__isolate) return;
    v8::HandleScope scope(__isolate);
    JSBPersistentHandleVisitor visitor;
    __isolate->VisitHandlesWithClassIds(&visitor);

    // Bound objects that never got a native object (a failed or default constructor) are not
    // visited above; script's reference on them goes too. Class prototypes stay with their class.
    std::vector<Object *> orphans;
    for (Object *obj = __boundObjects; obj; obj = obj->_nextBound) {
        if (!obj->_obj.persistent().IsEmpty() && obj != obj->_cls->getProto()) {
            obj->incRef();
            orphans.push_back(obj);
        }
    }
    for (Object *obj : orphans) {
        obj->releaseScriptHandle();
        obj->decRef();
    }
    for (Object *obj : orphans) {
        obj->decRef();
    }

    // Unsettled promises would keep handles into a virtual machine that is going away.
    for (auto &entry : resolverMap) {
        entry.second->Reset();
        delete entry.second;
    }
    resolverMap.clear();
}

} // namespace se
