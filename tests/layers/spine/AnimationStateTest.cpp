// What script or a file can do to timelines and animation states that the reference runtime
// leaves to chance: indices out of range, hostile times, and listeners that change or end the
// state from inside a callback (run these under the address sanitizer too).
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "SpineTestSupport.h"
#include "spine/AnimationState.h"
#include "spine/AnimationStateData.h"
#include "spine/Bone.h"
#include "spine/BoneData.h"
#include "spine/BoneTimelines.h"
#include "spine/ConstraintTimelines.h"
#include "spine/DrawOrderTimeline.h"
#include "spine/Event.h"
#include "spine/EventData.h"
#include "spine/EventTimeline.h"
#include "spine/Skeleton.h"
#include "spine/SkeletonBinary.h"
#include "spine/SkeletonData.h"
#include "spine/SkeletonJson.h"
#include "spine/SlotTimelines.h"

namespace spine::test {
namespace {

using AnimationStateTest = SpineTest;

struct Animated {
    Animated() {
        SkeletonJson json(&loader);
        const std::string source = readFixture("animations.json");
        data = json.readSkeletonData(source.data(), source.size());
        skeleton = new Skeleton(data);
        stateData = new AnimationStateData(data);
        stateData->setDefaultMix(0.2f);
    }
    ~Animated() {
        delete stateData;
        delete skeleton;
        delete data;
    }
    FixtureLoader loader;
    SkeletonData *data;
    Skeleton *skeleton;
    AnimationStateData *stateData;
};

TEST_F(AnimationStateTest, FrameIndicesOutOfRangeChangeNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    RotateTimeline rotate(2);
    rotate.setFrame(0, 0, 10);
    rotate.setFrame(1, 1, 20);
    for (const int bad : {-1, 2, 1 << 30}) {
        rotate.setFrame(bad, 5, 99);
    }
    const float frames[] = {0, 10, 1, 20};
    ASSERT_EQ(rotate.getFrames().size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(rotate.getFrames()[i], frames[i]);
    }
    // Curves exist between keys only: index 1 of two keys has none.
    rotate.setStepped(1);
    rotate.setCurve(1, 0.5f, 0, 0.5f, 1);
    rotate.setCurve(static_cast<size_t>(-1), 0.5f, 0, 0.5f, 1);
    EXPECT_EQ(rotate.getCurveType(0), CurveTimeline::Linear);
    EXPECT_EQ(rotate.getCurveType(1), CurveTimeline::Linear);
    EXPECT_EQ(rotate.getCurvePercent(7, 0.25f), 0.25f);
    rotate.setStepped(0);
    EXPECT_EQ(rotate.getCurveType(0), CurveTimeline::Stepped);
    EXPECT_EQ(rotate.getCurvePercent(0, 0.9f), 0);
    rotate.setCurve(0, 0.25f, 0, 0.75f, 1);
    EXPECT_EQ(rotate.getCurveType(0), CurveTimeline::Bezier);
    EXPECT_EQ(rotate.getCurvePercent(0, nan), 0) << "a NaN percent samples the key before";

    // Every kind with a frame count, checked the same way: a bad index, then a count that
    // cannot be had.
    Vector<float> vertices;
    vertices.add(1);
    Vector<int> order;
    EventData data(String("e"));
    struct Case {
        const char *name;
        std::function<void(int)> setFrame;
    };
    TranslateTimeline translate(1);
    ColorTimeline color(1);
    TwoColorTimeline twoColor(1);
    AttachmentTimeline attachment(1);
    DeformTimeline deform(1);
    DrawOrderTimeline drawOrder(1);
    EventTimeline events(1);
    IkConstraintTimeline ik(1);
    TransformConstraintTimeline transform(1);
    PathConstraintPositionTimeline position(1);
    PathConstraintMixTimeline pathMix(1);
    const Case cases[] = {
        {"translate", [&](int i) { translate.setFrame(i, 3, 1, 1); }},
        {"color", [&](int i) { color.setFrame(i, 3, 1, 1, 1, 1); }},
        {"twoColor", [&](int i) { twoColor.setFrame(i, 3, 1, 1, 1, 1, 1, 1, 1); }},
        {"attachment", [&](int i) { attachment.setFrame(i, 3, String("x")); }},
        {"deform", [&](int i) { deform.setFrame(i, 3, vertices); }},
        {"drawOrder", [&](int i) { drawOrder.setFrame(static_cast<size_t>(i), 3, order); }},
        {"event", [&](int i) {
             auto *event = new Event(3, data);
             events.setFrame(static_cast<size_t>(i), event);
             if (i != 0) {
                 delete event; // refused: still ours
             }
         }},
        {"ik", [&](int i) { ik.setFrame(i, 3, 1, 1, 1, true, true); }},
        {"transform", [&](int i) { transform.setFrame(static_cast<size_t>(i), 3, 1, 1, 1, 1); }},
        {"position", [&](int i) { position.setFrame(i, 3, 1); }},
        {"pathMix", [&](int i) { pathMix.setFrame(i, 3, 1, 1); }},
    };
    for (const Case &c : cases) {
        c.setFrame(-1);
        c.setFrame(1);
        c.setFrame(0);
    }
    EXPECT_EQ(translate.getFrames()[0], 3);
    EXPECT_EQ(translate.getFrames().size(), 3u);
    EXPECT_EQ(attachment.getFrames()[0], 3);
    EXPECT_EQ(deform.getFrames()[0], 3);
    EXPECT_EQ(drawOrder.getFrames()[0], 3);
    EXPECT_EQ(events.getFrames()[0], 3);
    EXPECT_EQ(ik.getFrames().size(), 6u);
    events.setFrame(0, nullptr); // a null event is refused, the frame keeps its event
    EXPECT_NE(events.getEvents()[0], nullptr);

    for (const int count : {-5, CurveTimeline::MaxFrames + 1, std::numeric_limits<int>::max()}) {
        RotateTimeline huge(count);
        EXPECT_EQ(huge.getFrameCount(), 0u) << count;
        EXPECT_EQ(huge.getFrames().size(), 0u) << count;
        DrawOrderTimeline order2(count);
        EXPECT_EQ(order2.getFrameCount(), 0u) << count;
    }
}

TEST_F(AnimationStateTest, TimelinesWithBadTargetsOrNoKeysDoNothing) {
    Animated l;
    Skeleton &skeleton = *l.skeleton;
    skeleton.setToSetupPose();
    Vector<Event *> fired;
    RotateTimeline noKeys(0);
    noKeys.apply(skeleton, 0, 1, &fired, 1, MixBlend_Setup, MixDirection_In);
    RotateTimeline badBone(1);
    badBone.setFrame(0, 0, 45);
    badBone.setBoneIndex(-3);
    badBone.apply(skeleton, 0, 1, &fired, 1, MixBlend_Setup, MixDirection_In);
    badBone.setBoneIndex(1000);
    badBone.apply(skeleton, 0, 1, &fired, 1, MixBlend_Setup, MixDirection_In);
    ColorTimeline badSlot(1);
    badSlot.setSlotIndex(99);
    badSlot.apply(skeleton, 0, 1, &fired, 1, MixBlend_Setup, MixDirection_In);
    DrawOrderTimeline notAnOrder(1);
    Vector<int> order;
    order.add(4);
    order.add(4); // neither every slot nor each once
    notAnOrder.setFrame(0, 0, order);
    notAnOrder.apply(skeleton, 0, 1, &fired, 1, MixBlend_Setup, MixDirection_In);
    for (size_t i = 0; i < skeleton.getSlots().size(); ++i) {
        EXPECT_EQ(skeleton.getDrawOrder()[i], skeleton.getSlots()[i]);
    }
    IkConstraintTimeline noConstraint(1);
    noConstraint.setConstraintIndex(5);
    noConstraint.apply(skeleton, 0, 1, &fired, 1, MixBlend_Setup, MixDirection_In);
    for (size_t i = 0; i < skeleton.getBones().size(); ++i) {
        Bone &bone = *skeleton.getBones()[i];
        EXPECT_EQ(bone.rotation, bone.getData().getRotation());
    }
    EXPECT_EQ(fired.size(), 0u);
}

// A timeline of one key whose time is NaN (a file or script can write one): every time compares
// false with it, so it is neither before nor after the key; the key is all there is to take.
TEST_F(AnimationStateTest, OneKeyAtANaNTimeHoldsThatKey) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Animated l;
    Skeleton &skeleton = *l.skeleton;
    const int arm = skeleton.findBoneIndex(String("arm"));
    const int sleeve = skeleton.findSlotIndex(String("arm"));
    Bone &bone = *skeleton.getBones()[static_cast<size_t>(arm)];
    Slot &slot = *skeleton.getSlots()[static_cast<size_t>(sleeve)];

    RotateTimeline rotate(1);
    rotate.setBoneIndex(arm);
    rotate.setFrame(0, nan, 40);
    TranslateTimeline translate(1);
    translate.setBoneIndex(arm);
    translate.setFrame(0, nan, 3, 4);
    ColorTimeline color(1);
    color.setSlotIndex(sleeve);
    color.setFrame(0, nan, 0.25f, 0.5f, 0.75f, 1);
    DeformTimeline deform(1);
    deform.setSlotIndex(sleeve);
    deform.setAttachment(static_cast<VertexAttachment *>(slot.getAttachment()));
    Vector<float> vertices;
    vertices.setSize(12, 2.5f);
    deform.setFrame(0, nan, vertices);
    Timeline *timelines[] = {&rotate, &translate, &color, &deform};

    for (const float time : {0.0f, 0.5f, nan}) {
        skeleton.setToSetupPose();
        for (Timeline *timeline : timelines) {
            timeline->apply(skeleton, 0, time, nullptr, 1, MixBlend_Setup, MixDirection_In);
        }
        const std::string what = "at " + std::to_string(time);
        EXPECT_FLOAT_EQ(bone.rotation, bone.getData().getRotation() + 40) << what;
        EXPECT_FLOAT_EQ(bone.x, bone.getData().getX() + 3) << what;
        EXPECT_FLOAT_EQ(bone.y, bone.getData().getY() + 4) << what;
        EXPECT_FLOAT_EQ(slot.getColor().g, 0.5f) << what;
        ASSERT_EQ(slot.getDeform().size(), 12u) << what;
        EXPECT_FLOAT_EQ(slot.getDeform()[11], 2.5f) << what;
    }
}

// Times script may hand to update: nothing turns NaN or infinite, and the pose stays usable.
TEST_F(AnimationStateTest, HostileDeltaTimesLeaveTheStateSound) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float delta;
        bool advances;
    } cases[] = {{nan, false}, {-1, false}, {-inf, false}, {inf, true}, {1e30f, true}, {FLT_MAX, true}};
    for (const auto &c : cases) {
        Animated l;
        AnimationState state(l.stateData);
        TrackEntry *looped = state.setAnimation(0, String("walk"), true);
        state.setAnimation(1, String("jump"), false);
        state.update(0.1f);
        state.apply(*l.skeleton);
        const float before = looped->getTrackTime();
        state.update(c.delta);
        state.apply(*l.skeleton);
        l.skeleton->updateWorldTransform();
        const std::string what = std::to_string(c.delta);
        EXPECT_TRUE(std::isfinite(looped->getTrackTime())) << what;
        EXPECT_EQ(looped->getTrackTime() > before, c.advances) << what;
        EXPECT_TRUE(std::isfinite(looped->getAnimationTime())) << what;
        EXPECT_LE(looped->getAnimationTime(), looped->getAnimationEnd()) << what;
        for (size_t i = 0; i < l.skeleton->getBones().size(); ++i) {
            Bone &bone = *l.skeleton->getBones()[i];
            EXPECT_TRUE(std::isfinite(bone.worldX) && std::isfinite(bone.a) && std::isfinite(bone.rotation)) << what;
        }
        // The one-shot track ended (or not) and the state goes on working.
        state.update(0.1f);
        state.apply(*l.skeleton);
        EXPECT_EQ(state.getCurrent(0), looped) << what;
    }
    // A NaN time scale on the state or an entry counts as no time.
    Animated l;
    AnimationState state(l.stateData);
    TrackEntry *entry = state.setAnimation(0, String("walk"), true);
    entry->setTimeScale(nan);
    state.update(0.5f);
    EXPECT_EQ(entry->getTrackTime(), 0);
    state.setTimeScale(nan);
    entry->setTimeScale(1);
    state.update(0.5f);
    EXPECT_EQ(entry->getTrackTime(), 0);
}

TEST_F(AnimationStateTest, UnknownAnimationsAndTrackIndicesAreRefused) {
    Animated l;
    AnimationState state(l.stateData);
    EXPECT_EQ(state.setAnimation(0, String("nope"), true), nullptr);
    EXPECT_EQ(state.addAnimation(0, String("nope"), true, 0), nullptr);
    EXPECT_EQ(state.setAnimation(0, static_cast<Animation *>(nullptr), true), nullptr);
    EXPECT_EQ(state.setAnimation(AnimationState::MaxTracks, String("walk"), true), nullptr);
    EXPECT_EQ(state.addEmptyAnimation(static_cast<size_t>(-1), 0.1f, 0), nullptr);
    EXPECT_EQ(state.getTracks().size(), 0u) << "refused calls add no track";
    EXPECT_EQ(state.getCurrent(0), nullptr);
    EXPECT_EQ(state.getCurrent(static_cast<size_t>(-1)), nullptr);
    state.clearTrack(12345);
    EXPECT_FALSE(state.apply(*l.skeleton));
}

// A listener that acts on the state from inside a callback.
struct Reentrant : AnimationStateListenerObject {
    std::function<void(AnimationState *, EventType, TrackEntry *)> act;
    std::vector<std::string> heard;
    void callback(AnimationState *state, EventType type, TrackEntry *entry, Event *) override {
        heard.push_back(std::to_string(type) + " " + entry->getAnimation()->getName().buffer());
        if (act) {
            act(state, type, entry);
        }
    }
};

TEST_F(AnimationStateTest, ListenersMayChangeTheStateFromInsideACallback) {
    const struct {
        const char *name;
        EventType on;
        std::function<void(AnimationState &)> act;
    } cases[] = {
        {"clearTracks on start", EventType_Start, [](AnimationState &s) { s.clearTracks(); }},
        {"clearTrack on event", EventType_Event, [](AnimationState &s) { s.clearTrack(0); }},
        {"setAnimation on end", EventType_End, [](AnimationState &s) { s.setAnimation(0, String("wave"), false); }},
        {"setAnimation on dispose", EventType_Dispose, [](AnimationState &s) { s.setAnimation(1, String("jump"), true); }},
        {"setEmptyAnimations on complete", EventType_Complete, [](AnimationState &s) { s.setEmptyAnimations(0.1f); }},
        {"addAnimation on interrupt", EventType_Interrupt,
         [](AnimationState &s) { s.addAnimation(0, String("walk"), false, 0); }},
        {"enableQueue on start", EventType_Start, [](AnimationState &s) { s.enableQueue(); s.clearTracks(); }},
    };
    for (const auto &c : cases) {
        Animated l;
        AnimationState state(l.stateData);
        Reentrant listener;
        int acted = 0;
        listener.act = [&](AnimationState *s, EventType type, TrackEntry *) {
            if (type == c.on && acted++ < 3) {
                c.act(*s);
            }
        };
        state.setListener(&listener);
        state.setAnimation(0, String("walk"), false);
        state.addAnimation(0, String("jump"), false, 0);
        for (int frame = 0; frame < 90; ++frame) {
            if (frame == 40) {
                state.setAnimation(0, String("turn"), false);
            }
            state.update(1.0f / 30);
            state.apply(*l.skeleton);
        }
        state.clearTracks();
        EXPECT_GT(acted, 0) << c.name;
        EXPECT_FALSE(listener.heard.empty()) << c.name;
    }
}

TEST_F(AnimationStateTest, AListenerMayDestroyItsOwnState) {
    for (const EventType on : {EventType_Start, EventType_Event, EventType_Complete, EventType_End, EventType_Dispose}) {
        Animated l;
        auto *state = new AnimationState(l.stateData);
        Reentrant listener;
        bool destroyed = false;
        listener.act = [&](AnimationState *s, EventType type, TrackEntry *) {
            if (type == on && !destroyed) {
                destroyed = true;
                delete s;
            }
        };
        state->setListener(&listener);
        state->setAnimation(0, String("walk"), false);
        for (int frame = 0; frame < 60 && !destroyed; ++frame) {
            if (frame == 45) {
                state->setAnimation(0, String("jump"), false);
            }
            state->update(1.0f / 30);
            if (!destroyed) {
                state->apply(*l.skeleton);
            }
        }
        if (!destroyed) {
            state->clearTracks(); // ends and disposes what is left
        }
        EXPECT_TRUE(destroyed) << on;
        if (!destroyed) {
            delete state;
        }
    }
}

// The entry's own listener hears first, then the state's; an entry goes back to the pool only
// after its dispose has been heard, and comes out of it clean.
TEST_F(AnimationStateTest, EntriesAreRecycledOnlyAfterTheirDispose) {
    Animated l;
    AnimationState state(l.stateData);
    std::vector<std::string> order;
    Reentrant stateListener;
    stateListener.act = [&](AnimationState *, EventType type, TrackEntry *) { order.push_back("S" + std::to_string(type)); };
    state.setListener(&stateListener);
    struct EntryListener : AnimationStateListenerObject {
        std::vector<std::string> *order;
        void callback(AnimationState *, EventType type, TrackEntry *entry, Event *) override {
            order->push_back("E" + std::to_string(type));
            if (type == EventType_Dispose) {
                EXPECT_NE(entry->getAnimation(), nullptr) << "reset before its dispose was heard";
            }
        }
    } entryListener;
    entryListener.order = &order;
    TrackEntry *first = state.setAnimation(0, String("walk"), false);
    first->setListener(&entryListener);
    int rendererDisposed = 0;
    static int *disposedCount;
    disposedCount = &rendererDisposed;
    first->setRendererObject(&rendererDisposed, [](void *) { ++*disposedCount; });
    state.update(0.1f);
    state.apply(*l.skeleton);
    order.clear();
    state.clearTrack(0);
    EXPECT_EQ(order, (std::vector<std::string>{"E2", "S2", "E4", "S4"}));
    EXPECT_EQ(rendererDisposed, 1);
    TrackEntry *reused = state.setAnimation(0, String("jump"), true);
    EXPECT_EQ(reused, first) << "the pool hands the entry out again";
    EXPECT_EQ(reused->getRendererObject(), nullptr);
    EXPECT_EQ(reused->getNext(), nullptr);
    EXPECT_EQ(reused->getMixingFrom(), nullptr);
    EXPECT_EQ(reused->getAnimation(), l.data->findAnimation(String("jump")));
}

} // namespace
} // namespace spine::test

namespace spine::test {
namespace {

// Animations that name what is not there, or key what cannot be, refuse the whole file with a
// reason; a cut .skel is refused wherever it ends.
TEST_F(AnimationStateTest, ReadersRefuseBrokenAnimations) {
    const std::string head = R"({"bones":[{"name":"root"}],"slots":[{"name":"a","bone":"root"},{"name":"b","bone":"root"},{"name":"c","bone":"root"}],)"
                             R"("events":{"e":{}},"animations":{"x":)";
    const struct {
        const char *animation;
        bool ok;
    } cases[] = {
        {R"({"bones":{"root":{"rotate":[{"angle":5,"curve":0.2,"c3":0.8},{"time":1}]}}})", true},
        {R"({"drawOrder":[{"offsets":[{"slot":"a","offset":2},{"slot":"b","offset":-1}]}]})", true},
        {R"({"bones":{"nobody":{"rotate":[{}]}}})", false},
        {R"({"bones":{"root":{"spin":[{}]}}})", false},
        {R"({"bones":{"root":{"rotate":{}}}})", false},
        {R"({"bones":{"root":{"rotate":[{"curve":"wobbly"}]}}})", false},
        {R"({"slots":{"nowhere":{"color":[{}]}}})", false},
        {R"({"slots":{"a":{"color":[{"color":"zz"}]}}})", false},
        {R"({"ik":{"none":[{}]}})", false},
        {R"({"path":{"none":{"position":[{}]}}})", false},
        {R"({"deform":{"default":{"a":{"none":[{}]}}}})", false},
        {R"({"drawOrder":[{"offsets":[{"slot":"b","offset":0},{"slot":"a","offset":0}]}]})", false},
        {R"({"drawOrder":[{"offsets":[{"slot":"a","offset":3}]}]})", false},
        {R"({"drawOrder":[{"offsets":[{"slot":"a","offset":-1}]}]})", false},
        {R"({"drawOrder":[{"offsets":[{"slot":"a","offset":1},{"slot":"b","offset":0}]}]})", false},
        {R"({"events":[{"name":"nothing"}]})", false},
    };
    for (const auto &c : cases) {
        FixtureLoader loader;
        SkeletonJson json(&loader);
        const std::string text = head + c.animation + "}}";
        SkeletonData *data = json.readSkeletonData(text.data(), text.size());
        EXPECT_EQ(data != nullptr, c.ok) << c.animation;
        EXPECT_EQ(json.getError().isEmpty(), c.ok) << c.animation;
        if (data != nullptr) {
            EXPECT_EQ(data->getAnimations().size(), 1u);
            Timeline *timeline = data->getAnimations()[0]->getTimelines()[0];
            if (timeline->getRTTI().isExactly(DrawOrderTimeline::rtti)) {
                // a moves 2 on, b 1 back, c fills the gap left: b, c, a.
                Vector<int> &order = static_cast<DrawOrderTimeline *>(timeline)->getDrawOrders()[0];
                const int expected[] = {1, 2, 0};
                ASSERT_EQ(order.size(), 3u);
                for (size_t i = 0; i < 3; ++i) {
                    EXPECT_EQ(order[i], expected[i]) << i;
                }
            }
        }
        delete data;
    }

    const std::string skel = readFixture("animations.skel");
    FixtureLoader loader;
    SkeletonBinary binary(&loader);
    DataPtr whole(binary.readSkeletonData(reinterpret_cast<const unsigned char *>(skel.data()),
                                          static_cast<int>(skel.size())));
    ASSERT_NE(whole, nullptr);
    for (size_t cut = skel.size() - 1; cut > skel.size() / 2; cut -= 7) {
        SkeletonData *data = binary.readSkeletonData(reinterpret_cast<const unsigned char *>(skel.data()),
                                                     static_cast<int>(cut));
        EXPECT_EQ(data, nullptr) << cut;
        EXPECT_FALSE(binary.getError().isEmpty()) << cut;
        delete data;
    }
}

} // namespace
} // namespace spine::test

namespace spine::test {
namespace {

// Setting an animation every frame under a mix that never finishes would chain entries mixing
// out without end (and recurse that deep on every update): the oldest end instead.
TEST_F(AnimationStateTest, EntriesMixingOutAreCapped) {
    Animated l;
    l.stateData->setDefaultMix(1000);
    AnimationState state(l.stateData);
    Reentrant listener;
    state.setListener(&listener);
    const char *names[] = {"walk", "jump", "wave"};
    for (int frame = 0; frame < 300; ++frame) {
        state.setAnimation(0, String(names[frame % 3]), true);
        state.update(1.0f / 60);
        state.apply(*l.skeleton);
    }
    size_t depth = 0;
    for (TrackEntry *e = state.getCurrent(0); e != nullptr; e = e->getMixingFrom()) {
        ++depth;
    }
    EXPECT_GT(depth, 10u);
    EXPECT_LE(depth, 65u);
    const auto ends = std::count_if(listener.heard.begin(), listener.heard.end(),
                                    [](const std::string &line) { return line.rfind("2 ", 0) == 0; });
    EXPECT_GE(static_cast<size_t>(ends), 300 - depth) << "each dropped entry ends";
}

// A listener that sets the track again from each interrupt answers every notification with a
// new one: each drain delivers a bounded number, the rest wait for the next, and memory stays flat.
TEST_F(AnimationStateTest, AListenerThatKeepsSettingItsTrackIsDrainedInBoundedSteps) {
    Animated l;
    AnimationState state(l.stateData);
    struct Resetter : AnimationStateListenerObject {
        size_t heard{0};     // in the current call of the state
        bool keepSetting{true};
        void callback(AnimationState *state, EventType type, TrackEntry *, Event *) override {
            // The cap only ends a call that nothing else would end.
            if (++heard < 100000 && keepSetting && type == EventType_Interrupt) {
                state->setAnimation(0, String("walk"), true);
            }
        }
    } listener;
    state.setListener(&listener);
    state.setAnimation(0, String("walk"), true);
    state.update(1.0f / 60);
    state.apply(*l.skeleton);

    // An end is heard twice (end, then dispose): a drain of MaxDrained entries calls at most twice that.
    const size_t most = 2 * EventQueue::MaxDrained;
    const auto call = [&](const std::function<void()> &act) {
        listener.heard = 0;
        act();
        return listener.heard;
    };
    const size_t first = call([&] { state.setAnimation(0, String("jump"), true); });
    EXPECT_LE(first, most) << "one call drains a bounded number";
    EXPECT_GE(first, EventQueue::MaxDrained);
    size_t liveMidway = 0;
    for (int frame = 0; frame < 100; ++frame) {
        const size_t updated = call([&] { state.update(1.0f / 60); });
        EXPECT_LE(updated, most) << frame;
        EXPECT_GT(updated, 0u) << "what waited is delivered next";
        state.apply(*l.skeleton);
        if (frame == 49) {
            liveMidway = counting().live();
        }
    }
    EXPECT_LE(counting().live(), liveMidway + 4) << "the queue does not grow";

    listener.keepSetting = false;
    state.update(1.0f / 60);
    EXPECT_LT(call([&] { state.update(1.0f / 60); }), 10u) << "once the listener stops, the queue settles";
    ASSERT_NE(state.getCurrent(0), nullptr);
    EXPECT_EQ(state.getCurrent(0)->getAnimation()->getName(), String("walk"));
}

} // namespace
} // namespace spine::test
