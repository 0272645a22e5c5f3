#pragma once

#include <array>
#include <cstdint>
#include <tuple>
#include <type_traits>

#include "base/Object.h"
#include "bindings/auto/jsb_auto_runtime.h"
#include "bindings/jswrapper/v8/AutoHandleScope.h"
#include "bindings/jswrapper/v8/ScriptEngine.h"
#include "bindings/jswrapper/v8/Value.h"

// Engine events forwarded to methods of script objects: the listener side of the hand-written
// "_register..." members.
namespace ox::jsb_internal {

// The script object a listener was registered from, while it still wraps the engine object.
// Its holder clears the engine object's record when the script object is finalised, so a
// listener that outlives it (another native owner keeps the engine object) calls nothing.
inline se::Object *stillWrapping(const OXObject *native, se::Object *held) {
    return native && held && native->getScriptObject() == held ? held : nullptr;
}

// One event argument as a script value: numbers and booleans as they are, pointers to bound
// classes as their script objects (null for none).
template <typename T>
void eventArg(se::Value &to, const T &v) {
    if constexpr (std::is_same_v<T, bool>) {
        to.setBoolean(v);
    } else if constexpr (std::is_same_v<T, float>) {
        to.setFloat(v);
    } else if constexpr (std::is_same_v<T, int32_t>) {
        to.setInt32(v);
    } else if constexpr (std::is_same_v<T, uint32_t>) {
        to.setUint32(v);
    } else if constexpr (std::is_pointer_v<T>) {
        if (!v || !ox::bindgen::retPtr(to, v)) to.setNull();
    } else {
        if (!ox::bindgen::ret(to, v)) to.setUndefined();
    }
}

// Calls target.method(args...) with the result ignored. A missing method or an exception is
// reported by the script engine and ends nothing else.
template <typename... Args>
void callMethod(se::Object *target, const char *method, const Args &...args) {
    auto *engine = se::ScriptEngine::getInstance();
    if (!target || !engine || !engine->isValid()) return;
    se::AutoHandleScope scope;
    std::array<se::Value, sizeof...(Args) + 1> values;
    size_t i = 0;
    (eventArg(values[i++], args), ...);
    engine->callFunction(target, method, static_cast<uint32_t>(sizeof...(Args)), values.data());
}

// Attaches to the engine object a listener of EventT that calls method on the script object
// registering it, with the event's arguments after the target, while that script object lives.
template <typename EventT, typename ArgTuple = typename EventT::ArgTypes>
struct Forward;
template <typename EventT, typename... Args>
struct Forward<EventT, std::tuple<Args...>> {
    template <typename Native>
    static void attach(Native *native, se::Object *self, const char *method) {
        native->template on<EventT>([native, self, method](typename EventT::TargetType * /*target*/, Args... args) {
            callMethod(stillWrapping(native, self), method, args...);
        });
    }
};
template <typename EventT, typename Native>
void forwardTo(Native *native, se::Object *self, const char *method) {
    Forward<EventT>::attach(native, self, method);
}

} // namespace ox::jsb_internal
