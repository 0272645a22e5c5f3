#pragma once

#include <cstdint>

#include "base/EventBus.h"

// Bus events the root and scenes raise or listen to.
namespace ox::events {
OX_DECLARE_BUS_EVENT(SceneLoad, Engine);
// A system window's native surface went away or came back (the window id).
OX_DECLARE_BUS_EVENT(WindowDestroy, Engine, uint32_t);
OX_DECLARE_BUS_EVENT(WindowRecreated, Engine, uint32_t);
} // namespace ox::events
