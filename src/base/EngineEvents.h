#pragma once

#include "base/EventBus.h"

// Engine bus events of the frame. Window, input and script-engine events are declared beside
// the code that announces them.
namespace ox::events {
OX_DECLARE_BUS_EVENT(BeforeTick, Engine);
OX_DECLARE_BUS_EVENT(Tick, Engine, float);
OX_DECLARE_BUS_EVENT(AfterTick, Engine);
} // namespace ox::events
