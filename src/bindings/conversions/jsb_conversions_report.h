#pragma once

#include "bindings/jswrapper/v8/BindingReport.h"
#include "bindings/jswrapper/v8/Object.h"
#include "bindings/jswrapper/v8/Value.h"

// The two steps every record conversion shares.

// A value conversion that failed: where, then the detail.
#define SE_CONVERSION_REPORT(...) SE_REPORT_DETAIL("sevalue_to_native", __VA_ARGS__)

// One member of a record: reads the property (name cached) and hands its value to store, which
// converts and stores it and returns false when a record member failed to convert. An absent
// property or a failed member is reported and leaves the member as it was; neither stops the
// caller, which keeps converting the other members. Returns whether the member was stored.
template <typename Store>
bool set_member_field(se::Object *obj, const char *name, Store &&store) { // NOLINT(readability-identifier-naming)
    se::Value value;
    if (!obj->getProperty(name, &value, true)) {
        SE_REPORT_DETAIL("set_member_field", "Property '%s' is not set", name);
        return false;
    }
    if (!store(value)) {
        SE_REPORT_DETAIL("set_member_field", "Convert property '%s' failed", name);
        return false;
    }
    return true;
}
