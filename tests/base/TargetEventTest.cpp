#include "base/TargetEvent.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/EngineEvents.h"

namespace ox::event {
namespace {

struct Lamp {
    OX_DECLARE_TARGET_EVENT(Switched, Lamp, int, std::string);
    OX_DECLARE_TARGET_EVENT(Dimmed, Lamp);
    TargetEventList<Switched> switched;
    std::vector<std::string> log;
};

using SwitchedListener = TargetEventListener<Lamp::Switched>;

void logSwitch(Lamp *lamp, int level, std::string who) { lamp->log.push_back(who + ":" + std::to_string(level)); }

int32_t addNamed(Lamp &lamp, const std::string &name, int32_t onceState = 0) {
    std::function<void(Lamp *, int, std::string)> fn = [name](Lamp *l, int level, const std::string &who) {
        l->log.push_back(name + "<" + who + ":" + std::to_string(level));
    };
    auto *listener = new SwitchedListener(intl::TgtEvtFnTrait<Lamp::Switched, decltype(fn)>::wrap(fn));
    listener->onceState = onceState;
    return lamp.switched.add(listener);
}

TEST(TargetEvent, WrapPassesTheTargetAndTheArgumentsInOrder) {
    Lamp lamp;
    Lamp other;
    // A plain function pointer and a std::function with state, both wrapped.
    auto *plain = new SwitchedListener(intl::TgtEvtFnTrait<Lamp::Switched, decltype(&logSwitch)>::wrap(&logSwitch));
    EXPECT_EQ(plain->id, -1);
    EXPECT_EQ(lamp.switched.add(plain), 2);
    EXPECT_EQ(addNamed(lamp, "b"), 3);
    lamp.switched.emit(&lamp, 7, "x");
    EXPECT_EQ(lamp.log, (std::vector<std::string>{"x:7", "b<x:7"}));
    EXPECT_TRUE(other.log.empty());

    // The callback sees the record: target and current target are the raising object.
    Event<Lamp::Switched> record{&other, &other, {1, "r"}};
    plain->callback(&other, &record);
    EXPECT_EQ(other.log, (std::vector<std::string>{"r:1"}));
}

TEST(TargetEvent, ListenersReportTheirEventName) {
    const SwitchedListener switched(nullptr);
    const TargetEventListener<Lamp::Dimmed> dimmed(nullptr);
    const TargetEventListenerBase &base = dimmed;
    EXPECT_STREQ(switched.getEventName(), "Switched");
    EXPECT_STREQ(base.getEventName(), "Dimmed");
}

TEST(TargetEvent, OrderOnceDisabledAndRemovalDuringARaising) {
    Lamp lamp;
    const int32_t a = addNamed(lamp, "a");
    addNamed(lamp, "once", 1);
    const int32_t off = addNamed(lamp, "off");
    lamp.switched.find(off)->enabled = false;
    // This one removes itself and "a", and adds "late", which only the next raising reaches.
    std::function<void(Lamp *, int, std::string)> fn = [&](Lamp *l, int, const std::string &) {
        l->log.push_back("self");
        l->switched.remove(5); // itself: its id, given below
        l->switched.remove(a);
        addNamed(*l, "late");
    };
    EXPECT_EQ(lamp.switched.add(new SwitchedListener(intl::TgtEvtFnTrait<Lamp::Switched, decltype(fn)>::wrap(fn))), 5);
    lamp.switched.emit(&lamp, 1, "u");
    EXPECT_EQ(lamp.log, (std::vector<std::string>{"a<u:1", "once<u:1", "self"}));
    EXPECT_EQ(lamp.switched.size(), 3U); // once (spent), off, late
    EXPECT_EQ(lamp.switched.find(a), nullptr);

    lamp.log.clear();
    lamp.switched.emit(&lamp, 2, "v");
    EXPECT_EQ(lamp.log, (std::vector<std::string>{"late<v:2"}));
    lamp.switched.remove(999); // unknown: nothing
    EXPECT_EQ(lamp.switched.size(), 3U);
}

// A target whose event types take fixed slots of its listener lists.
struct Dial : TargetEventSource<Dial, 4> {
    OX_DECLARE_TARGET_EVENT_AT(Turned, Dial, 1, int);
    OX_DECLARE_TARGET_EVENT_AT(Reset, Dial, 3);
    using TargetEventSource::clearTargetEvents;
    std::vector<std::string> log;
};

TEST(TargetEvent, SlotsShareOneIdCounterAndKeepOrderAndOnce) {
    Dial dial;
    dial.emit<Dial::Turned>(1); // no listener yet: nothing
    EXPECT_EQ(dial.on<Dial::Turned>([](Dial *d, int v) { d->log.push_back("a" + std::to_string(v)); }), 2);
    EXPECT_EQ(dial.on<Dial::Reset>([](Dial *d) { d->log.push_back("reset"); }), 3);
    EXPECT_EQ(dial.on<Dial::Turned>([](Dial *d, int v) { d->log.push_back("once" + std::to_string(v)); }, true), 4);
    EXPECT_EQ(dial.listenerCount<Dial::Turned>(), 2U);
    EXPECT_EQ(dial.listenerCount<Dial::Reset>(), 1U);

    dial.emit<Dial::Turned>(5);
    dial.emit<Dial::Turned>(6);
    EXPECT_EQ(dial.log, (std::vector<std::string>{"a5", "once5", "a6"}));

    // An id belongs to one type: removing it under another does nothing.
    EXPECT_FALSE(dial.off<Dial::Reset>(2));
    EXPECT_TRUE(dial.off<Dial::Turned>(2));
    EXPECT_FALSE(dial.off<Dial::Turned>(2));
    dial.log.clear();
    dial.emit<Dial::Turned>(7);
    dial.emit<Dial::Reset>();
    EXPECT_EQ(dial.log, (std::vector<std::string>{"reset"}));

    // An empty function registers nothing, so no raising can call it.
    EXPECT_EQ(dial.on<Dial::Reset>(std::function<void(Dial *)>()), 0);
    EXPECT_EQ(dial.listenerCount<Dial::Reset>(), 1U);
    dial.emit<Dial::Reset>();
}

TEST(TargetEvent, ClearingDuringARaisingSkipsTheRestAndEmptiesEveryType) {
    Dial dial;
    dial.on<Dial::Turned>([](Dial *d, int) {
        d->log.push_back("first");
        d->clearTargetEvents();
        // Added after the clearing: the next raising reaches it, and it stays.
        d->on<Dial::Turned>([](Dial *d2, int) { d2->log.push_back("late"); });
    });
    dial.on<Dial::Turned>([](Dial *d, int) { d->log.push_back("second"); });
    dial.on<Dial::Reset>([](Dial *d) { d->log.push_back("reset"); });
    dial.emit<Dial::Turned>(1);
    EXPECT_EQ(dial.log, (std::vector<std::string>{"first"}));
    EXPECT_EQ(dial.listenerCount<Dial::Turned>(), 1U);
    EXPECT_EQ(dial.listenerCount<Dial::Reset>(), 0U);
    dial.log.clear();
    dial.emit<Dial::Turned>(2);
    dial.emit<Dial::Reset>();
    EXPECT_EQ(dial.log, (std::vector<std::string>{"late"}));
}

TEST(TargetEvent, BusEventsOfWindowsAndScenesCarryTheirArguments) {
    std::vector<uint32_t> destroyed;
    std::vector<uint32_t> recreated;
    int loads = 0;
    Listener<events::WindowDestroy> onDestroy([&](uint32_t id) { destroyed.push_back(id); });
    Listener<events::WindowRecreated> onRecreate([&](uint32_t id) { recreated.push_back(id); });
    Listener<events::SceneLoad> onLoad([&] { ++loads; });
    broadcast<events::WindowDestroy>(3U);
    broadcast<events::WindowRecreated>(3U);
    broadcast<events::SceneLoad>();
    EXPECT_EQ(destroyed, std::vector<uint32_t>{3});
    EXPECT_EQ(recreated, std::vector<uint32_t>{3});
    EXPECT_EQ(loads, 1);
    EXPECT_STREQ(events::WindowRecreated::EVENT_NAME, "WindowRecreated");
}

} // namespace
} // namespace ox::event
