#pragma once

// Bus events the root and scenes raise or listen to (SceneLoad, WindowDestroy, WindowRecreated)
// are engine events: one declaration, in base.
#include "base/EngineEvents.h"
