#pragma once

#include <cstdint>

#include "base/EventBus.h"
#include "plugins/bus/EventBus.h"

// Announced by the script engine around the life of each virtual machine.
namespace ox::events {
// Phase: 0 init begins, 1 init done, 2 cleanup begins, 3 cleanup done.
OX_DECLARE_BUS_EVENT(ScriptEngine, Engine, int32_t);
} // namespace ox::events

namespace ox::plugin {
// Dispatched to native plugins (bus type 0) once a virtual machine is ready.
enum class ScriptEngineEvent : int32_t { AFTER_INIT = 0 };
} // namespace ox::plugin

OX_PLUGIN_SIGNATURE("E", ox::plugin::ScriptEngineEvent);
