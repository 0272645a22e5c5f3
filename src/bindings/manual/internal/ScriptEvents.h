#pragma once

#include <array>
#include <cstdint>
#include <tuple>
#include <type_traits>

#include "bindings/auto/jsb_auto_runtime.h"
#include "script/jswrapper/v8/AutoHandleScope.h"
#include "script/jswrapper/v8/HandleObject.h"
#include "script/jswrapper/v8/NativePtrToObjectMap.h"
#include "script/jswrapper/v8/ScriptEngine.h"
#include "script/jswrapper/v8/Value.h"

// Engine events forwarded to methods of script objects: the listener side of the hand-written
// "_register..." members.
namespace ox::jsb_internal {

// The script object a listener was registered from, while it still stands for the native
// object: finalisation takes it out of the native-pointer map, so a listener that outlives it
// (another native owner keeps the native object) calls nothing.
inline se::Object *stillWrapping(void *native, se::Object *held) {
    if (!native || !held || !se::NativePtrToObjectMap::isValid()) return nullptr;
    const auto range = se::NativePtrToObjectMap::instance().equal_range(native);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == held) return held;
    }
    return nullptr;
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
    } else if constexpr (std::is_enum_v<T>) {
        to.setInt32(static_cast<int32_t>(v));
    } else if constexpr (std::is_pointer_v<T>) {
        if (!v || !ox::bindgen::retPtr(to, v)) to.setNull();
    } else {
        // A list of records: a new array of new objects, each owning its copy, so script's
        // changes never reach the engine's list.
        se::HandleObject array(se::Object::createArrayObject(v.size()));
        se::Value element;
        for (uint32_t i = 0; i < v.size(); ++i) {
            if (ox::bindgen::retOwned(element, v[i])) array->setArrayElement(i, element);
        }
        to.setObject(array.get());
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
    template <typename Native, typename Before>
    static void attach(Native *native, void *key, se::Object *self, const char *method, Before before) {
        native->template on<EventT>([native, key, self, method, before](typename EventT::TargetType * /*target*/,
                                                                      Args... args) {
            before(native);
            callMethod(stillWrapping(key, self), method, args...);
        });
    }
};
// key: the native pointer the script object was registered under (its State's nativeThis).
template <typename EventT, typename Native>
void forwardTo(Native *native, void *key, se::Object *self, const char *method) {
    Forward<EventT>::attach(native, key, self, method, [](Native *) {});
}
template <typename EventT, typename Native, typename Before>
void forwardTo(Native *native, void *key, se::Object *self, const char *method, Before before) {
    Forward<EventT>::attach(native, key, self, method, before);
}

} // namespace ox::jsb_internal
