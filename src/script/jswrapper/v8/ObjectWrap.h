#pragma once

#include <v8-persistent-handle.h>

#include <cstdint>

namespace se {

class Object;

// The persistent V8 handle inside every se::Object. Weak while nobody roots the object: with
// a finalizing callback for objects of bound classes, without one for free objects.
class ObjectWrap final {
public:
    using FinalizeFunc = void (*)(Object *);
    static constexpr uint16_t WRAPPER_CLASS_ID = 0x1234;

    // Whether V8 may still be touched; false once the isolate is gone.
    static void setIsolateValid(bool valid);
    static bool isIsolateValid();

    ObjectWrap() = default;
    ~ObjectWrap();
    ObjectWrap(const ObjectWrap &) = delete;
    ObjectWrap &operator=(const ObjectWrap &) = delete;

    bool init(v8::Local<v8::Object> handle, Object *parent, bool registerWeak);
    void setFinalizeCallback(FinalizeFunc finalizeCb) { _finalizeCb = finalizeCb; }

    v8::Local<v8::Object> handle();
    v8::Local<v8::Object> handle(v8::Isolate *isolate);
    v8::Persistent<v8::Object> &persistent() { return _handle; }

    // Stores an aligned pointer in an internal field and marks the handle for the teardown visit.
    void wrap(void *nativeObj, uint32_t fieldIndex);
    // The same for field 0 of the handle's own object, given as a local handle already in hand
    // (the caller knows the object has the field).
    void wrap(v8::Local<v8::Object> object, void *nativeObj);
    static void *unwrap(v8::Local<v8::Object> handle, uint32_t fieldIndex);

    void makeWeak();
    void ref();
    void unref();

private:
    static void weakCallback(const v8::WeakCallbackInfo<Object> &data);
    static void finalizeCallback(const v8::WeakCallbackInfo<Object> &data);

    int32_t _refs{0};
    v8::Persistent<v8::Object> _handle;
    FinalizeFunc _finalizeCb{nullptr};
    Object *_parent{nullptr};
    bool _registerWeakCallback{false};
};

} // namespace se
