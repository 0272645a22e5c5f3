#include "bindings/auto/jsb_native_handles.h"

#include "bindings/auto/jsb_record_fields.h"
#include "script/jswrapper/v8/LogWithTag.h"

namespace ox::bindgen {
namespace {

bool refused() {
    se::logWithTag(ox::LogLevel::ERROR, "E/", "[warn] failed to convert to void *\n");
    return false;
}

} // namespace

// 0 clears the handle; any other number must be a live issued id. Objects, strings, booleans,
// undefined and null are refused: no object's native pointer is a window or a resource.
bool issuedHandleFrom(const se::Value &v, void **out) {
    if (!v.isNumber() && !v.isBigInt()) return refused();
    const double d = v.isNumber() ? v.toDouble() : 0.0;
    if (v.isNumber() && !(d >= 0.0 && d < 18446744073709551616.0 && d == static_cast<double>(static_cast<uint64_t>(d))))
        return refused();
    const uint64_t id = v.toUint64();
    if (id == 0) {
        *out = nullptr;
        return true;
    }
    void *handle = issuedHandle(id);
    if (!handle) return refused();
    *out = handle;
    return true;
}

bool retIssuedHandle(se::Value &to, void *handle) {
    if (!handle) {
        to.setUndefined();
        return true;
    }
    // A handle native code set without issuing it reads as 0: its address never reaches script.
    to.setUnsignedBigInt(handleId(handle));
    return true;
}

} // namespace ox::bindgen
