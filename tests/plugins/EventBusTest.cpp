#include "plugins/bus/EventBus.h"

#include <gtest/gtest.h>

namespace {
struct Ping {
    int value;
};
struct Pong {};
} // namespace

OX_PLUGIN_SIGNATURE("P", Ping);
OX_PLUGIN_SIGNATURE("Q", Pong);

namespace ox::plugin {
namespace {

TEST(PluginEventBus, DispatchOnEmptyBusDoesNothing) {
    Event<std::tuple<Ping>> event(Ping{1});
    EventBus::acquire(77)->dispatch(&event);
    EXPECT_EQ(EventBus::acquire(77)->listenerCount(), 0U);
}

TEST(PluginEventBus, OnlyMatchingSignaturesAreInvoked) {
    int pings = 0;
    int pongs = 0;
    Listener listener(BusType{1});
    listener.receive<std::tuple<Ping>>([&](Ping p) { pings += p.value; });
    listener.receive<std::tuple<Pong>>([&](Pong) { ++pongs; });
    Event<std::tuple<Ping>> event(Ping{5});
    EventBus::acquire(1)->dispatch(&event);
    EXPECT_EQ(pings, 5);
    EXPECT_EQ(pongs, 0);
}

TEST(PluginEventBus, ListenersLeaveTheirBusOnDestruction) {
    Listener first(BusType{2});
    {
        Listener second(BusType{2}, "named");
        EXPECT_EQ(EventBus::acquire(2)->listenerCount(), 2U);
    }
    EXPECT_EQ(EventBus::acquire(2)->listenerCount(), 1U);
    loadAllPlugins();
}

} // namespace
} // namespace ox::plugin
