#pragma once

#include <cstdint>

#include "base/EventBus.h"

// Engine bus events of the frame, of a system window going away and coming back (by its window
// id), of a scene having loaded and of a shared engine object ending. Other window, input and
// script-engine events are declared beside the code that announces them.
namespace ox::events {
OX_DECLARE_BUS_EVENT(BeforeTick, Engine);
OX_DECLARE_BUS_EVENT(Tick, Engine, float);
OX_DECLARE_BUS_EVENT(AfterTick, Engine);
OX_DECLARE_BUS_EVENT(WindowDestroy, Engine, uint32_t);
OX_DECLARE_BUS_EVENT(WindowRecreated, Engine, uint32_t);
OX_DECLARE_BUS_EVENT(SceneLoad, Engine);
// A process-wide engine object that others may name without holding (the root, the program
// library) is ending; announced before any of its state goes.
OX_DECLARE_BUS_EVENT(ObjectEnding, Engine, const void *);
} // namespace ox::events
