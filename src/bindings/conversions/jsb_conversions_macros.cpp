#include "bindings/conversions/jsb_conversions_macros.h"

#include "bindings/conversions/jsb_conversions.h"
#include "bindings/conversions/jsb_conversions_report.h"

namespace {
// A list of define sets is a handful of passes or precompile entries; a longer length is a
// sparse array or a hostile value that would only allocate empty records.
constexpr uint32_t MAX_MACRO_RECORDS = 1U << 16;
// A property default holds at most a matrix; the bound only keeps sparse arrays from allocating.
constexpr uint32_t MAX_PROPERTY_FLOATS = 1U << 16;

template <typename List>
bool convertList(const se::Value &from, ox::IPreCompileInfoValueType *to) {
    List list;
    if (!sevalue_to_native(from, &list)) return false;
    *to = std::move(list);
    return true;
}
} // namespace

bool sevalue_to_native(const se::Value &from, ox::MacroValue *to, se::Object * /*ctx*/) {
    if (from.isNumber()) {
        *to = from.toInt32();
    } else if (from.isString()) {
        *to = from.toString();
    } else if (from.isBoolean()) {
        *to = from.toBoolean();
    } else {
        return false;
    }
    return true;
}

bool sevalue_to_native(const se::Value &from, std::vector<ox::MacroRecord> *to, se::Object *ctx) {
    if (from.isNullOrUndefined()) {
        to->clear();
        return true;
    }
    if (!from.isObject()) {
        SE_CONVERSION_REPORT("sevalue_to_native(oxstd::vector<ox::MacroRecord>), not an object");
        return false;
    }
    se::Object *list = from.toObject();
    uint32_t length = 0;
    if (!list->getArrayLength(&length)) return true;
    if (length > MAX_MACRO_RECORDS) {
        SE_CONVERSION_REPORT("sevalue_to_native(oxstd::vector<ox::MacroRecord>), %u records are too many", length);
        return false;
    }
    to->resize(length);
    for (uint32_t i = 0; i < length; ++i) {
        se::Value element;
        if (!list->getArrayElement(i, &element) || !element.isObject()) continue;
        std::vector<std::string> keys;
        element.toObject()->getAllKeys(&keys);
        ox::MacroRecord record;
        for (const auto &key : keys) {
            se::Value property;
            ox::MacroValue value;
            if (element.toObject()->getProperty(key.c_str(), &property, false)) {
                sevalue_to_native(property, &value, ctx);
            }
            record.emplace(key, std::move(value));
        }
        (*to)[i] = std::move(record);
    }
    return true;
}

bool sevalue_to_native(const se::Value &from, ox::IPreCompileInfoValueType *to, se::Object * /*ctx*/) {
    if (!from.isObject() || !from.toObject()->isArray()) {
        SE_CONVERSION_REPORT("faild to convert to IPreCompileInfoValueType");
        return false;
    }
    se::Object *array = from.toObject();
    uint32_t length = 0;
    se::Value first;
    if (!array->getArrayLength(&length) || length == 0 || !array->getArrayElement(0, &first)) {
        *to = std::vector<bool>{};
        return false;
    }
    if (first.isNumber()) return convertList<std::vector<int32_t>>(from, to);
    if (first.isString()) return convertList<std::vector<std::string>>(from, to);
    if (first.isBoolean()) return convertList<std::vector<bool>>(from, to);
    return false;
}

bool sevalue_to_native(const se::Value &from, ox::PropertyValue *to, se::Object * /*ctx*/) {
    if (from.isString()) {
        *to = from.toString();
        return true;
    }
    if (!from.isObject() || !from.toObject()->isArray()) return true;
    se::Object *array = from.toObject();
    uint32_t length = 0;
    array->getArrayLength(&length);
    if (length > MAX_PROPERTY_FLOATS) {
        SE_CONVERSION_REPORT("property value of %u elements is too long", length);
        return false;
    }
    std::vector<float> values(length, 0.F);
    for (uint32_t i = 0; i < length; ++i) {
        se::Value element;
        if (array->getArrayElement(i, &element) && element.isNumber()) values[i] = element.toFloat();
    }
    *to = std::move(values);
    return true;
}

bool sevalue_to_native(const se::Value &from, ox::DefineEditorValue *to, se::Object * /*ctx*/) {
    if (from.isString()) {
        *to = from.toString();
    } else if (from.isBoolean()) {
        *to = from.toBoolean();
    }
    return true;
}

bool sevalue_to_native(const se::Value &from, ox::PropertyEditorValue *to, se::Object *ctx) {
    if (from.isNumber()) {
        *to = from.toFloat();
    } else if (from.isBoolean()) {
        *to = from.toBoolean();
    } else if (from.isString()) {
        *to = from.toString();
    } else if (from.isObject()) {
        // A list of floats: an array element by element, a typed array from its data.
        std::vector<float> list;
        const bool ok = sevalue_to_native(from, &list, ctx);
        *to = std::move(list);
        return ok;
    } else {
        *to = std::monostate{};
    }
    return true;
}
