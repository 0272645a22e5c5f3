#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "bindings/conversions/jsb_conversions_rules.h"
#include "script/jswrapper/v8/BindingReport.h"
#include "script/jswrapper/v8/LogWithTag.h"
#include "script/jswrapper/v8/Value.h"

namespace se {
class Object;
}

namespace ox::jsb_internal {

// Text arguments of hand-written bindings: the text rule of every binding (strings as they are,
// numbers as their text, undefined and null as "", everything else refused).
inline bool textArg(const se::Value &v, std::string *out) { return se::conversions::textOf(v, out); }

// Bytes of a string, an ArrayBuffer or a typed array. The pointer stays valid while the value
// (and for strings, *storage) lives. On failure the detail message is in *error.
bool byteArg(const se::Value &v, std::string *storage, const uint8_t **data, size_t *length, const char **error);

// The namespace object "jsb" of the global object, made when it is missing.
se::Value jsbNamespace(se::Object *global);

// Files that script names are written only inside the writable folder, the folder itself excluded;
// a relative path resolves there, links and ".." resolved. *out: the resolved absolute path.
bool writablePlace(const std::string &path, std::string *out);

// A new ArrayBuffer with a copy of the bytes, or null for no bytes.
void setArrayBufferResult(se::Value *out, const uint8_t *data, size_t length);

} // namespace ox::jsb_internal

// The count diagnostic of hand-written bindings.
#define JSB_REPORT_ARGC(given, expected) \
    SE_REPORT_ERROR("wrong number of arguments: %d, was expecting %d", static_cast<int>(given), static_cast<int>(expected))

// Detail diagnostic and failure of the binding when cond does not hold.
#define JSB_CHECK(cond, funcName, ...)                \
    do {                                              \
        if (!(cond)) {                                \
            SE_REPORT_DETAIL(funcName, __VA_ARGS__);  \
            return false;                             \
        }                                             \
    } while (false)
