#include "bindings/manual/ScriptNativeBridge.h"
#include "bindings/auto/jsb_script_native_bridge_manual_auto.h"

#include <memory>
#include <new>

#include "bindings/conversions/jsb_conversions_rules.h"
#include "script/jswrapper/v8/AutoHandleScope.h"
#include "script/jswrapper/v8/BindingReport.h"
#include "script/jswrapper/v8/Class.h"
#include "script/jswrapper/v8/LogWithTag.h"
#include "script/jswrapper/v8/Object.h"
#include "script/jswrapper/v8/PrivateObject.h"
#include "script/jswrapper/v8/ScriptEngine.h"
#include "script/jswrapper/v8/State.h"
#include "script/jswrapper/v8/Wrappers.h"
#include "platform/JsbBridge.h"

ScriptNativeBridge *ScriptNativeBridge::bridgeCxxInstance = nullptr;

void ScriptNativeBridge::forwardToScript(const std::string &first, const std::string &second) {
    if (bridgeCxxInstance) bridgeCxxInstance->callByNative(first, second);
}

void ScriptNativeBridge::callByNative(const std::string &first, const std::string &second) {
    // A copy: the script function may replace onNative, and with it this callback, while it runs.
    if (NativeCallback run = callback) run(first, second);
}

namespace ox::script_native_bridge_manual {

bool stringFromValue(const se::Value &value, std::string *text) { return se::conversions::textOf(value, text); }

bool ScriptNativeBridge_finalize(se::State &s) { // NOLINT(readability-identifier-naming)
    // Only the current bridge's death silences native messages; an older one going away does not.
    if (s.nativeThis() == ScriptNativeBridge::bridgeCxxInstance) ScriptNativeBridge::bridgeCxxInstance = nullptr;
    return true;
}

bool ScriptNativeBridge_constructor(se::State &s) { // NOLINT(readability-identifier-naming)
    auto bridge = std::make_shared<ScriptNativeBridge>();
    ScriptNativeBridge::bridgeCxxInstance = bridge.get();
    s.receiver()->setPrivateObject(new (std::nothrow) se::SharedPtrPrivateObject<ScriptNativeBridge>(bridge));
    return true;
}

bool ScriptNativeBridge_getCallback(se::State &s) { // NOLINT(readability-identifier-naming)
    auto *bridge = static_cast<ScriptNativeBridge *>(s.nativeThis());
    if (!bridge) return false;
    s.result() = bridge->jsCb;
    return true;
}

bool ScriptNativeBridge_setCallback(se::State &s) { // NOLINT(readability-identifier-naming)
    auto *bridge = static_cast<ScriptNativeBridge *>(s.nativeThis());
    if (!bridge) return false;
    const se::ValueList &args = s.argList();
    const se::Value value = args.empty() ? se::Value() : args[0];
    // The bridge holds only the handler it calls: the one replaced is let go of.
    const se::Value previous = bridge->jsCb;
    bridge->jsCb = value;
    if (previous.isObject()) s.receiver()->detachObject(previous.toObject());
    if (!value.isObject()) {
        // Only an object is ever called; numbers, strings and the like are just kept.
        bridge->callback = nullptr;
        return true;
    }
    s.receiver()->attachObject(value.toObject());
    bridge->callback = [fn = value](const std::string &first, const std::string &second) {
        se::AutoHandleScope scope;
        se::ValueList callArgs{se::Value(first)};
        if (!second.empty()) callArgs.push_back(se::Value(second));
        fn.toObject()->call(callArgs, nullptr);
    };
    return true;
}

bool ScriptNativeBridge_sendToNative(se::State &s) { // NOLINT(readability-identifier-naming)
    const se::ValueList &args = s.argList();
    const auto argc = static_cast<int>(args.size());
    if (argc < 1 || argc > 2) {
        SE_REPORT_ERROR("wrong number of arguments: %d, was expecting at least %d and less than %d", argc, 1, 3);
        return false;
    }
    std::string first;
    std::string second;
    if (!stringFromValue(args[0], &first)) {
        SE_REPORT_DETAIL("ScriptNativeBridge_sendToNative", "Converting first argument failed!");
        return false;
    }
    if (argc == 2 && !stringFromValue(args[1], &second)) {
        SE_REPORT_DETAIL("ScriptNativeBridge_sendToNative", "Converting second argument failed!");
        return false;
    }
    if (!ox::invokeJsbBridgeCallByScript(first, second)) {
        SE_REPORT_DETAIL("ScriptNativeBridge_sendToNative", "call platform event failed!");
        return false;
    }
    return true;
}

} // namespace ox::script_native_bridge_manual

void ScriptNativeBridge::connectToNative() {
    ox::JsbBridge::setScriptForwarder(&ScriptNativeBridge::forwardToScript);
    // Teardown may release bridge objects without finalizing them; no message may reach a
    // bridge of a virtual machine that is gone.
    se::ScriptEngine::getInstance()->addAfterCleanupHook([] { ScriptNativeBridge::bridgeCxxInstance = nullptr; });
}
