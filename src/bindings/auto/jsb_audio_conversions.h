#pragma once

// Arguments of the audio binding module that the shared rules do not cover: script functions
// handed to the audio engine as its callbacks, and the key of a profile lookup.

#include <cstdint>
#include <functional>
#include <string>

#include "audio/AudioEngine.h"
#include "bindings/auto/jsb_auto_runtime.h"

namespace ox::bindgen {

// undefined and null give an empty callback, a function a wrapper that calls it on the engine
// thread with a null this and ignores its result; anything else is refused.
struct AudioFinishCallback {
    std::function<void(int, const std::string &)> fn;
};
struct AudioLoadCallback {
    std::function<void(bool)> fn;
};

// A number looks a profile up by audio id; anything else by name, by the string rule.
struct AudioProfileKey {
    bool byId{false};
    int32_t id{0};
    std::string name;
};

bool sevalue_to_native(const se::Value &from, AudioFinishCallback *to, se::Object *ctx = nullptr); // NOLINT
bool sevalue_to_native(const se::Value &from, AudioLoadCallback *to, se::Object *ctx = nullptr);   // NOLINT
bool sevalue_to_native(const se::Value &from, AudioProfileKey *to, se::Object *ctx = nullptr);     // NOLINT

inline AudioProfile *audioProfileOf(const AudioProfileKey &key) {
    return key.byId ? AudioEngine::getProfile(key.id) : AudioEngine::getProfile(key.name);
}

} // namespace ox::bindgen
