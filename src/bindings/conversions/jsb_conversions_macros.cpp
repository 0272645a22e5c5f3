#include "bindings/conversions/jsb_conversions_macros.h"

#include "bindings/conversions/jsb_conversions_report.h"

namespace {
// A list of define sets is a handful of passes or precompile entries; a longer length is a
// sparse array or a hostile value that would only allocate empty records.
constexpr uint32_t MAX_MACRO_RECORDS = 1U << 16;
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
