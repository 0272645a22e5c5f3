#pragma once

#include "script/jswrapper/v8/BindingReport.h"
#include "script/jswrapper/v8/Object.h"
#include "script/jswrapper/v8/Value.h"

// The two steps every record conversion shares.

// A value conversion that failed: where, then the detail.
#define SE_CONVERSION_REPORT(...) SE_REPORT_DETAIL("sevalue_to_native", __VA_ARGS__)

namespace se::conversions {

// Where the members of a record are read from, for a value naming a script object: a plain
// object passed to the running call (a borrowed argument) is read straight from the call's own
// handle, so no Object is made for it; any other through the value's Object. A source lives
// within one conversion, and those of borrowed arguments inside the call's handle scope.
class MemberSource final {
public:
    explicit MemberSource(const Value &from);
    bool read(const PropertyName &name, Value *out) const;
    // The value's Object; null for a borrowed argument, which is never a bound object.
    Object *object() const { return _obj; }
    // For a typed array, its element type and viewed bytes (none when it has none); false for
    // any other object.
    bool typedArray(Object::TypedArrayType *type, uint8_t **data, size_t *length) const;

private:
    Object *_obj{nullptr};
    v8::Local<v8::Object> _handle;
    v8::Local<v8::Context> _context; // of a borrowed argument's call
};

inline bool readMember(Object *obj, const char *name, Value *out) { return obj->getProperty(name, out, true); }
inline bool readMember(Object *obj, const PropertyName &name, Value *out) { return obj->getProperty(name, out); }
inline bool readMember(const MemberSource &source, const PropertyName &name, Value *out) {
    return source.read(name, out);
}
inline const char *nameText(const char *name) { return name; }
inline const char *nameText(const PropertyName &name) { return name.c_str(); }
} // namespace se::conversions

// One member of a record: reads the property (name cached) and hands its value to store, which
// converts and stores it and returns false when a record member failed to convert. An absent
// property or a failed member is reported and leaves the member as it was; neither stops the
// caller, which keeps converting the other members. Returns whether the member was stored.
template <typename Source, typename Name, typename Store>
bool set_member_field(const Source &obj, const Name &name, Store &&store) { // NOLINT(readability-identifier-naming)
    se::Value value;
    if (!se::conversions::readMember(obj, name, &value)) {
        SE_REPORT_DETAIL("set_member_field", "Property '%s' is not set", se::conversions::nameText(name));
        return false;
    }
    if (!store(value)) {
        SE_REPORT_DETAIL("set_member_field", "Convert property '%s' failed", se::conversions::nameText(name));
        return false;
    }
    return true;
}
