#include "bindings/auto/jsb_record_fields.h"

#include <v8-proxy.h>

#include "script/jswrapper/v8/LogWithTag.h"
#include "script/jswrapper/v8/Utils.h"

namespace ox::bindgen {

ListKind listOf(const se::Value &v, v8::Local<v8::Array> *array, uint32_t *length) {
    if (v.isNullOrUndefined()) return ListKind::EMPTY;
    v8::Local<v8::Value> handle;
    if (v.isBorrowed()) {
        handle = se::borrowedHandle(v);
    } else if (v.isObject() && v.toObject()) {
        handle = v.toObject()->_getJSObject();
    }
    // A proxy of an array is read through its target, without its traps.
    if (!handle.IsEmpty() && handle->IsProxy()) handle = handle.As<v8::Proxy>()->GetTarget();
    const bool isArray = !handle.IsEmpty() && handle->IsArray();
    if (isArray) *length = handle.As<v8::Array>()->Length();
    if (!isArray || *length > MAX_LIST_LENGTH) {
        se::logWithTag(LogLevel::ERROR, "E/", "[warn] failed to convert to oxstd::vector\n");
        if (isArray) {
            se::logWithTag(LogLevel::ERROR, "E/", "a list of %u elements is more than the %u a list may have", *length,
                           MAX_LIST_LENGTH);
            ConvertedObjects::listTooLong(*length);
        }
        return ListKind::REFUSED;
    }
    *array = handle.As<v8::Array>();
    return ListKind::ARRAY;
}

bool isPlainObject(v8::Local<v8::Value> value) {
    return value->IsObject() && !se::internal::boundObjectOf(value.As<v8::Object>());
}

void scriptValue(v8::Local<v8::Value> value, se::Value *out) {
    se::internal::jsToSeValue(v8::Isolate::GetCurrent(), value, out);
}

bool staleRecord(const char *typeName) {
    se::logWithTag(LogLevel::ERROR, "E/", "record %s names an object that no longer exists", typeName);
    return false;
}

void listElementFailed(const char *typeName, uint32_t index) {
    ConvertedObjects::forgetRefusal(); // the list goes on without the element
    se::logWithTag(LogLevel::ERROR, "E/", "vector %s convert error at %d\n", typeName, static_cast<int>(index));
}

} // namespace ox::bindgen
