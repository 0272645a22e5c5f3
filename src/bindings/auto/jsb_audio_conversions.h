#pragma once

// Arguments of the audio binding module that the shared rules do not cover: script functions
// handed to the audio engine as its callbacks.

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

bool sevalue_to_native(const se::Value &from, AudioFinishCallback *to, se::Object *ctx = nullptr); // NOLINT
bool sevalue_to_native(const se::Value &from, AudioLoadCallback *to, se::Object *ctx = nullptr);   // NOLINT

} // namespace ox::bindgen
