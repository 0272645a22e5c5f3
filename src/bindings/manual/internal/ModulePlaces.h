#pragma once

#include <array>
#include <cstddef>

#include "bindings/jswrapper/v8/ScriptEngine.h"

namespace ox::jsb_internal {

struct ModulePlace {
    const char *name;
    se::ScriptEngine::RegisterCallback registrar; // nullptr: module not in this build
};

inline constexpr size_t MODULE_PLACE_COUNT = 33;
const std::array<ModulePlace, MODULE_PLACE_COUNT> &modulePlaces();

} // namespace ox::jsb_internal
