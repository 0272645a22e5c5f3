#include "plugins/bus/EventBus.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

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

TEST(PluginEventBus, HandlersMayAddAndRemoveListenersWhileDispatching) {
    EventBus *bus = EventBus::acquire(78);
    std::vector<std::string> calls;
    std::vector<std::unique_ptr<Listener>> added;
    std::unique_ptr<Listener> second;
    std::unique_ptr<Listener> third;
    // In joining order: the first removes the second before the walk reaches it and adds many
    // listeners; the third destroys itself from its own handler.
    Listener first(bus);
    second = std::make_unique<Listener>(bus);
    third = std::make_unique<Listener>(bus);
    second->receive<std::tuple<Ping>>([&](Ping) { calls.push_back("second"); });
    third->receive<std::tuple<Ping>>([&](Ping) {
        calls.push_back("third");
        third.reset(); // a listener destroyed by its own handler
    });
    first.receive<std::tuple<Ping>>([&](Ping p) {
        calls.push_back("first");
        if (p.value == 1) {
            second.reset();
            for (int i = 0; i < 64; ++i) { // enough to make the vector move
                added.push_back(std::make_unique<Listener>(bus));
                added.back()->receive<std::tuple<Ping>>([&](Ping) { calls.push_back("added"); });
            }
        }
    });
    Event<std::tuple<Ping>> one(Ping{1});
    bus->dispatch(&one);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "third"}));
    EXPECT_EQ(bus->listenerCount(), 65U);

    calls.clear();
    Event<std::tuple<Ping>> two(Ping{2});
    bus->dispatch(&two);
    ASSERT_EQ(calls.size(), 65U);
    EXPECT_EQ(calls.front(), "first");
    added.clear();
    EXPECT_EQ(bus->listenerCount(), 1U);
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
