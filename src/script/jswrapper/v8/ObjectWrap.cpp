#include "script/jswrapper/v8/ObjectWrap.h"

#include <v8.h>

#include "script/jswrapper/v8/Object.h"

namespace se {

namespace {
bool isolateValid = false;
} // namespace

void ObjectWrap::setIsolateValid(bool valid) { isolateValid = valid; }
bool ObjectWrap::isIsolateValid() { return isolateValid; }

ObjectWrap::~ObjectWrap() {
    if (isolateValid && !_handle.IsEmpty()) {
        _handle.ClearWeak();
        _handle.Reset();
    }
}

bool ObjectWrap::init(v8::Local<v8::Object> handle, Object *parent, bool registerWeak) {
    _parent = parent;
    _registerWeakCallback = registerWeak;
    _handle.Reset(handle->GetIsolate(), handle);
    makeWeak();
    return true;
}

v8::Local<v8::Object> ObjectWrap::handle() { return handle(v8::Isolate::GetCurrent()); }

v8::Local<v8::Object> ObjectWrap::handle(v8::Isolate *isolate) { return _handle.Get(isolate); }

void ObjectWrap::wrap(void *nativeObj, uint32_t fieldIndex) {
    if (_handle.IsEmpty()) return;
    v8::Local<v8::Object> object = handle();
    if (static_cast<int>(fieldIndex) >= object->InternalFieldCount()) return;
    object->SetAlignedPointerInInternalField(static_cast<int>(fieldIndex), nativeObj);
    _handle.SetWrapperClassId(nativeObj ? WRAPPER_CLASS_ID : 0);
}

void ObjectWrap::wrap(v8::Local<v8::Object> object, void *nativeObj) {
    object->SetAlignedPointerInInternalField(0, nativeObj);
    _handle.SetWrapperClassId(nativeObj ? WRAPPER_CLASS_ID : 0);
}

void *ObjectWrap::unwrap(v8::Local<v8::Object> handle, uint32_t fieldIndex) {
    if (static_cast<int>(fieldIndex) >= handle->InternalFieldCount()) return nullptr;
    void *ptr = handle->GetAlignedPointerFromInternalField(static_cast<int>(fieldIndex));
    // A field never written holds V8's filler, a tagged (odd) value rather than a pointer.
    return (reinterpret_cast<uintptr_t>(ptr) & 1U) ? nullptr : ptr;
}

void ObjectWrap::makeWeak() {
    // A free object whose script object was collected has nothing left to make weak.
    if (_handle.IsEmpty()) return;
    if (_registerWeakCallback) {
        _handle.SetWeak(_parent, weakCallback, v8::WeakCallbackType::kParameter);
    } else {
        _handle.SetWeak();
    }
}

void ObjectWrap::ref() {
    if (!_handle.IsEmpty()) _handle.ClearWeak();
    ++_refs;
}

void ObjectWrap::unref() {
    if (!isolateValid || _refs <= 0) return;
    if (--_refs == 0) makeWeak();
}

// V8 allows nothing but resetting the handle in the first pass. Forgetting the native pointer
// is plain bookkeeping and happens here, so nothing can hand out the dying object meanwhile;
// finalizers (which may touch V8) run in the second pass.
void ObjectWrap::weakCallback(const v8::WeakCallbackInfo<Object> &data) {
    Object *obj = data.GetParameter();
    obj->_getWrap()._handle.Reset();
    obj->_forgetNativePtrMapping();
    data.SetSecondPassCallback(finalizeCallback);
}

void ObjectWrap::finalizeCallback(const v8::WeakCallbackInfo<Object> &data) {
    Object *obj = data.GetParameter();
    if (FinalizeFunc finalize = obj->_getWrap()._finalizeCb) {
        finalize(obj);
    }
}

} // namespace se
