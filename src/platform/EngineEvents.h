#pragma once

#include <cstdint>

#include "base/EventBus.h"

// Life-cycle and window events the engine announces after translating the platform's window
// events, and the script-VM restart.
namespace ox::events {
OX_DECLARE_BUS_EVENT(RestartVM, Engine);
OX_DECLARE_BUS_EVENT(Resize, Engine, int32_t, int32_t, uint32_t);
OX_DECLARE_BUS_EVENT(EnterForeground, Engine);
OX_DECLARE_BUS_EVENT(EnterBackground, Engine);
OX_DECLARE_BUS_EVENT(Close, Engine);
OX_DECLARE_BUS_EVENT(WindowEnter, Engine);
OX_DECLARE_BUS_EVENT(WindowLeave, Engine);
} // namespace ox::events
