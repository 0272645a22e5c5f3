#include "core/CoreEvents.h"
// Both headers in one file: the events they name are declared once.
#include "base/EngineEvents.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace ox {
namespace {

TEST(CoreEvents, WindowEventsOfCoreAndEngineAreOneEvent) {
    uint32_t destroyed = 0;
    uint32_t recreated = 0;
    int loads = 0;
    event::Listener<events::WindowDestroy> onDestroy([&](uint32_t id) { destroyed = id; });
    event::Listener<events::WindowRecreated> onRecreate([&](uint32_t id) { recreated = id; });
    event::Listener<events::SceneLoad> onLoad([&] { ++loads; });
    event::broadcast<events::WindowDestroy>(7U);
    event::broadcast<events::WindowRecreated>(8U);
    event::broadcast<events::SceneLoad>();
    EXPECT_EQ(destroyed, 7U);
    EXPECT_EQ(recreated, 8U);
    EXPECT_EQ(loads, 1);
}

} // namespace
} // namespace ox
