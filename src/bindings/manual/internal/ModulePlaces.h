#pragma once

#include <array>
#include <cstddef>

#include "script/jswrapper/v8/ScriptEngine.h"

namespace ox::jsb_internal {

struct ModulePlace {
    const char *name;
    se::ScriptEngine::RegisterCallback registrar; // nullptr: module not in this build
};

inline constexpr size_t MODULE_PLACE_COUNT = 33;
const std::array<ModulePlace, MODULE_PLACE_COUNT> &modulePlaces();

// The hooks every start that registers the modules needs: before cleanup, collect and drain the
// deferred releases twice (finalizers release what they held); after it, drain again and forget
// the class of every native type.
void addModuleCleanupHooks(se::ScriptEngine *se);

} // namespace ox::jsb_internal
