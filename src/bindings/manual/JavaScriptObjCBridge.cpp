#include "bindings/manual/JavaScriptObjCBridge.h"
#include "bindings/auto/jsb_objc_bridge_manual_auto.h"

#include <cmath>
#include <limits>
#include <memory>
#include <new>

#include "base/Log.h"
#include "bindings/conversions/jsb_conversions_rules.h"
#include "script/jswrapper/v8/BindingReport.h"
#include "script/jswrapper/v8/Class.h"
#include "script/jswrapper/v8/LogWithTag.h"
#include "script/jswrapper/v8/Object.h"
#include "script/jswrapper/v8/PrivateObject.h"
#include "script/jswrapper/v8/ScriptEngine.h"
#include "script/jswrapper/v8/State.h"
#include "script/jswrapper/v8/Wrappers.h"
#include "layers/objc-bridge/ObjcRegistry.h"

namespace {

using ox::layers::objc::Method;
using ox::layers::objc::Object;
using ox::layers::objc::Registry;
using ox::layers::objc::Slot;

// The runtime's own messages go to the log whatever its threshold.
template <typename... Args>
void runtimeLog(const char *format, Args... args) {
    ox::Log::logMessage(0, ox::LogLevel::INFO, format, args...);
}

bool isUtf8(const std::string &text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<uint8_t>(text[i]);
        size_t extra = 0;
        if (lead >= 0x80) {
            if ((lead & 0xE0) == 0xC0) extra = 1;
            else if ((lead & 0xF0) == 0xE0) extra = 2;
            else if ((lead & 0xF8) == 0xF0) extra = 3;
            else return false;
        }
        for (size_t k = 1; k <= extra; ++k) {
            if (i + k >= text.size() || (static_cast<uint8_t>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += extra + 1;
    }
    return true;
}

// A double into an integer type without undefined behaviour: truncated toward zero, NaN as 0,
// values beyond the range held at its ends.
template <typename T>
T truncateTo(double value) {
    if (std::isnan(value)) return 0;
    if (value <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (value >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(value);
}

// Fills the slot for one parameter; false for a combination the bridge cannot pass.
bool convertArgument(const se::Value &arg, const std::string &type, Slot *slot) {
    switch (arg.getType()) {
        case se::Value::Type::Number: {
            const double number = arg.toDouble();
            if (type == "q") slot->set<int64_t>(truncateTo<int64_t>(number));
            else if (type == "Q") slot->set<uint64_t>(truncateTo<uint64_t>(number));
            else if (type == "i") slot->set<int32_t>(arg.toInt32());
            else if (type == "I") slot->set<uint32_t>(arg.toUint32());
            else if (type == "s") slot->set<int16_t>(arg.toInt16());
            else if (type == "S") slot->set<uint16_t>(arg.toUint16());
            else if (type == "c") slot->set<int8_t>(arg.toInt8());
            else if (type == "C") slot->set<uint8_t>(arg.toUint8());
            else if (type == "f") slot->set<float>(arg.toFloat());
            else if (type == "d") slot->set<double>(number);
            else if (type == "@") slot->object = Object::numberOf("d", number);
            else {
                runtimeLog("Unsupported argument type: %s", type.c_str());
                return false;
            }
            return true;
        }
        case se::Value::Type::Boolean:
            if (type != "B" && type != "c") {
                runtimeLog("Unsupported argument type: %s", type.c_str());
                return false;
            }
            slot->set<uint8_t>(arg.toBoolean() ? 1 : 0);
            return true;
        case se::Value::Type::String:
            slot->object = Object::string(arg.toString());
            return true;
        case se::Value::Type::Undefined:
        case se::Value::Type::Null:
            return true; // the parameter stays zero (nil)
        default:
            runtimeLog("Unsupported argument type, se::Value::Type: %d", static_cast<int>(arg.getType()));
            return false;
    }
}

void objectToValue(const Object &object, se::Value &result) {
    static const char *const NUMBER_TYPES[] = {"i", "q", "s", "I", "Q", "S", "f", "d", "C"};
    switch (object.kind) {
        case Object::Kind::NIL: result.setUndefined(); return;
        case Object::Kind::NUMBER:
            if (object.numberType == "c" || object.numberType == "B") {
                result.setBoolean(object.number != 0);
                return;
            }
            for (const char *type : NUMBER_TYPES) {
                if (object.numberType == type) {
                    result.setDouble(object.number);
                    return;
                }
            }
            result.setUndefined();
            OX_LOGE("Unknown number type: %s", object.numberType.c_str());
            return;
        case Object::Kind::STRING: result.setString(object.text); return;
        case Object::Kind::DICTIONARY:
            result.setUndefined();
            OX_LOGE("JavaScriptObjCBridge doesn't support to bind NSDictionary!");
            return;
        case Object::Kind::OTHER: result.setString(object.text); return;
    }
}

// False for an encoding outside the return table.
bool returnToValue(const std::string &type, const Slot &slot, se::Value &result) {
    if (type == "@") objectToValue(slot.object, result);
    else if (type == "c" || type == "B") result.setBoolean(slot.as<uint8_t>() != 0);
    else if (type == "i") result.setInt32(slot.as<int32_t>());
    else if (type == "s") result.setInt16(slot.as<int16_t>());
    else if (type == "I") result.setUint32(slot.as<uint32_t>());
    else if (type == "S") result.setUint16(slot.as<uint16_t>());
    else if (type == "C") result.setUint8(slot.as<uint8_t>());
    else if (type == "q") result.setDouble(static_cast<double>(slot.as<int64_t>()));
    else if (type == "Q") result.setDouble(static_cast<double>(slot.as<uint64_t>()));
    else if (type == "f") result.setFloat(slot.as<float>());
    else if (type == "d") result.setDouble(slot.as<double>());
    else return false;
    return true;
}

// Class and method names: strings as they are, numbers by their text, undefined and null as "".
bool nameFromValue(const se::Value &value, std::string *name) { return se::conversions::textOf(value, name); }

} // namespace

bool JavaScriptObjCBridge::CallInfo::execute(const se::ValueList &args, se::Value &result) {
    if (!isUtf8(_className) || !isUtf8(_methodName)) {
        _error = BAD_NAME_OR_ARGUMENT_COUNT;
        return false;
    }
    const Registry &registry = Registry::shared();
    if (!registry.hasClass(_className)) {
        _error = CLASS_NOT_FOUND;
        return false;
    }
    const Method *method = registry.findMethod(_className, _methodName);
    if (!method) {
        _error = METHOD_NOT_FOUND;
        runtimeLog("%s.%s method isn't found!", _className.c_str(), _methodName.c_str());
        return false;
    }
    if (method->numberOfArguments() != args.size()) {
        _error = BAD_NAME_OR_ARGUMENT_COUNT;
        return false;
    }
    std::vector<Slot> slots(method->argumentTypes.size());
    for (size_t i = 2; i < args.size(); ++i) {
        if (!convertArgument(args[i], method->argumentTypes[i - 2], &slots[i - 2])) {
            _error = UNSUPPORTED_TYPE;
            return false;
        }
    }
    const size_t returnLength = method->returnLength();
    Slot returned;
    if (method->function) method->function(slots, &returned);
    if (returnLength != 0 && !returnToValue(method->returnType, returned, result)) {
        _error = UNSUPPORTED_TYPE;
        runtimeLog("not support return type = %s", method->returnType.c_str());
        return false;
    }
    return true;
}

namespace ox::objc_bridge_manual {

bool JavaScriptObjCBridge_finalize(se::State & /*s*/) { return true; } // NOLINT(readability-identifier-naming)

bool JavaScriptObjCBridge_constructor(se::State &s) { // NOLINT(readability-identifier-naming)
    auto bridge = std::make_shared<JavaScriptObjCBridge>();
    s.receiver()->setPrivateObject(new (std::nothrow) se::SharedPtrPrivateObject<JavaScriptObjCBridge>(bridge));
    return true;
}

bool JavaScriptObjCBridge_callStaticMethod(se::State &s) { // NOLINT(readability-identifier-naming)
    const se::ValueList &args = s.argList();
    const auto argc = static_cast<int>(args.size());
    if (argc < 2) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting >=2", argc);
        return false;
    }
    std::string className;
    std::string methodName;
    if (!nameFromValue(args[0], &className)) {
        SE_REPORT_DETAIL("JavaScriptObjCBridge_callStaticMethod", "Converting class name failed!");
        return false;
    }
    if (!nameFromValue(args[1], &methodName)) {
        SE_REPORT_DETAIL("JavaScriptObjCBridge_callStaticMethod", "Converting method name failed!");
        return false;
    }
    JavaScriptObjCBridge::CallInfo call(className, methodName);
    if (!call.execute(args, s.result())) {
        s.result().setUndefined();
        SE_REPORT_ERROR("call (%s.%s) failed, result code: %d", className.c_str(), methodName.c_str(),
                        call.getErrorCode());
        return false;
    }
    return true;
}

} // namespace ox::objc_bridge_manual
