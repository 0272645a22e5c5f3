#include "bindings/auto/jsb_record_fields.h"

#include "bindings/jswrapper/v8/LogWithTag.h"

namespace ox::bindgen {

ListKind listOf(const se::Value &v, se::Object **array, uint32_t *length) {
    if (v.isNullOrUndefined()) return ListKind::EMPTY;
    se::Object *obj = nullptr;
    if (v.isObject()) {
        obj = v.toObject();
        if (obj->isProxy()) {
            obj = se::Object::createProxyTarget(obj);
        } else {
            obj->incRef();
        }
    }
    se::HandleObject hold(obj);
    const bool isArray = obj && obj->isArray() && obj->getArrayLength(length);
    if (!isArray || *length > MAX_LIST_LENGTH) {
        se::logWithTag(LogLevel::ERROR, "E/", "[warn] failed to convert to oxstd::vector\n");
        if (isArray) {
            se::logWithTag(LogLevel::ERROR, "E/", "a list of %u elements is more than the %u a list may have", *length,
                           MAX_LIST_LENGTH);
            ConvertedObjects::listTooLong(*length);
        }
        return ListKind::REFUSED;
    }
    obj->incRef(); // the caller's reference
    *array = obj;
    return ListKind::ARRAY;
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
