#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../script/jswrapper/v8/SeTestSupport.h"
#include "SpineFixtures.h"
#include "base/Ptr.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "editor-support/spine/SkeletonAnimation.h"
#include "spine/Animation.h"
#include "spine/AnimationState.h"
#include "spine/AnimationStateData.h"
#include "spine/Bone.h"
#include "spine/Event.h"
#include "spine/EventData.h"
#include "spine/Skeleton.h"

namespace ox {
namespace {

// "walk" (0.5 s) turns the root and fires "step" at 0.25 s; "jump" lasts 0.3 s.
constexpr const char *kAnimatedSkeleton = R"({
"skeleton": {"spine": "3.8.99"},
"bones": [{"name": "root"}],
"slots": [{"name": "a", "bone": "root", "attachment": "quad"}],
"skins": [{"name": "default", "attachments": {"a": {"quad": {"width": 16, "height": 16}}}}],
"events": {"step": {}},
"animations": {
  "walk": {"bones": {"root": {"rotate": [{"time": 0, "angle": 0}, {"time": 0.5, "angle": 90}]}},
           "events": [{"time": 0.25, "name": "step"}]},
  "jump": {"bones": {"root": {"translate": [{"time": 0, "x": 0}, {"time": 0.3, "x": 30}]}}}
}})";

class SkeletonAnimationTest : public se::test::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        texture = new middleware::Texture2D();
        spinetest::registerAsset("hero", kAnimatedSkeleton, texture.get(), textureLoader);
        animation = new SkeletonAnimation();
        animation->initWithUUID("hero");
    }
    void TearDown() override {
        animation = nullptr;
        SkeletonDataMgr::destroyInstance();
        middleware::MiddlewareManager::destroyInstance();
        texture = nullptr;
        EngineTest::TearDown();
    }

    // Every listener of the state and of `entry` writes into the log.
    void listenToAll(spine::TrackEntry *entry) {
        auto name = [](spine::TrackEntry *e) { return std::string(e->getAnimation()->getName().buffer()); };
        animation->setStartListener([=, this](spine::TrackEntry *e) { log.push_back("start " + name(e)); });
        animation->setInterruptListener([=, this](spine::TrackEntry *e) { log.push_back("interrupt " + name(e)); });
        animation->setEndListener([=, this](spine::TrackEntry *e) { log.push_back("end " + name(e)); });
        animation->setDisposeListener([=, this](spine::TrackEntry *e) { log.push_back("dispose " + name(e)); });
        animation->setCompleteListener([=, this](spine::TrackEntry *e) { log.push_back("complete " + name(e)); });
        animation->setEventListener([=, this](spine::TrackEntry *, spine::Event *event) {
            log.push_back("event " + std::string(event->getData().getName().buffer()));
        });
        animation->setTrackStartListener(entry, [=, this](spine::TrackEntry *e) { log.push_back("track start " + name(e)); });
        animation->setTrackEndListener(entry, [=, this](spine::TrackEntry *e) { log.push_back("track end " + name(e)); });
        animation->setTrackDisposeListener(entry, [=, this](spine::TrackEntry *e) {
            log.push_back("track dispose " + name(e));
        });
        animation->setTrackCompleteListener(entry, [=, this](spine::TrackEntry *e) {
            log.push_back("track complete " + name(e));
        });
        animation->setTrackEventListener(entry, [=, this](spine::TrackEntry *, spine::Event *event) {
            log.push_back("track event " + std::string(event->getData().getName().buffer()));
        });
    }

    IntrusivePtr<middleware::Texture2D> texture;
    OrvixkitTextureLoader textureLoader;
    IntrusivePtr<SkeletonAnimation> animation;
    std::vector<std::string> log;
};

// Events reach listeners after the frame's pose, state-wide ones first; a dispose is delivered at
// once, before the runtime recycles the entry.
TEST_F(SkeletonAnimationTest, ListenersHearTheEntrysLifeInOrder) {
    spine::TrackEntry *walk = animation->setAnimation(0, "walk", false);
    ASSERT_NE(walk, nullptr);
    listenToAll(walk);
    animation->update(0.3F);
    EXPECT_EQ(log, (std::vector<std::string>{"start walk", "event step", "track event step"}));
    log.clear();
    animation->update(0.3F);
    EXPECT_EQ(log, (std::vector<std::string>{"complete walk", "track complete walk"}));
    EXPECT_NE(animation->findBone("root")->getRotation(), 0.0F);
    log.clear();

    animation->clearTracks();
    EXPECT_EQ(log, (std::vector<std::string>{"end walk", "dispose walk", "track end walk", "track dispose walk"}));
    EXPECT_EQ(walk->getRendererObject(), nullptr);
    // Back in the setup pose.
    EXPECT_EQ(animation->findBone("root")->getRotation(), 0.0F);
}

TEST_F(SkeletonAnimationTest, PauseTimeScalesAndUnknownNames) {
    animation->paused(true);
    animation->setStartListener([&](spine::TrackEntry *) { log.push_back("start"); });
    spine::TrackEntry *walk = animation->setAnimation(0, "walk", true);
    animation->update(0.1F);
    EXPECT_EQ(log, (std::vector<std::string>{"start"}));
    EXPECT_EQ(walk->getTrackTime(), 0.0F);

    animation->paused(false);
    animation->setTimeScale(2);
    SkeletonAnimation::setGlobalTimeScale(0.5F);
    animation->update(0.1F);
    SkeletonAnimation::setGlobalTimeScale(1);
    EXPECT_FLOAT_EQ(walk->getTrackTime(), 0.1F);

    EXPECT_EQ(animation->setAnimation(0, "fly", true), nullptr);
    EXPECT_EQ(animation->addAnimation(0, "fly", true, 0), nullptr);
    EXPECT_EQ(animation->setAnimation(-1, "walk", true), nullptr);
    EXPECT_EQ(animation->addEmptyAnimation(-3, 0, 0), nullptr);
    EXPECT_EQ(animation->getCurrent(-1), nullptr);
    EXPECT_EQ(animation->getCurrent(0), walk);
}

TEST_F(SkeletonAnimationTest, ATrackListenerSetTwiceKeepsOneRecord) {
    spine::TrackEntry *walk = animation->setAnimation(0, "walk", false);
    animation->setTrackCompleteListener(walk, [&](spine::TrackEntry *) { log.push_back("first complete"); });
    animation->setTrackEventListener(walk, [&](spine::TrackEntry *, spine::Event *) { log.push_back("event"); });
    void *record = walk->getRendererObject();
    animation->setTrackCompleteListener(walk, [&](spine::TrackEntry *) { log.push_back("second complete"); });
    EXPECT_EQ(walk->getRendererObject(), record);
    animation->update(0.6F);
    EXPECT_EQ(log, (std::vector<std::string>{"event", "second complete"}));
}

// Listeners that are script functions hear the events in the same order, through the real engine.
TEST_F(SkeletonAnimationTest, ScriptListenersHearTheEntrysLife) {
    se::Value record;
    ASSERT_TRUE(engine->evalString("var heard = []; (function (what, name) { heard.push(what + ' ' + name); })", 0,
                                   &record));
    ASSERT_TRUE(record.isObject());
    record.toObject()->root();
    auto tell = [&](const char *what) {
        return [&, what](spine::TrackEntry *entry) {
            se::ValueList args(2);
            args[0].setString(what);
            args[1].setString(entry->getAnimation()->getName().buffer());
            record.toObject()->call(args, nullptr);
        };
    };
    animation->setStartListener(tell("start"));
    animation->setCompleteListener(tell("complete"));
    animation->setEndListener(tell("end"));
    animation->setDisposeListener(tell("dispose"));
    animation->setEventListener([&](spine::TrackEntry *, spine::Event *event) {
        se::ValueList args(2);
        args[0].setString("event");
        args[1].setString(event->getData().getName().buffer());
        record.toObject()->call(args, nullptr);
    });
    animation->setAnimation(0, "walk", false);
    animation->update(0.3F);
    animation->update(0.3F);
    // The walk it replaces ends once the jump's (zero) mix has run.
    animation->setAnimation(0, "jump", false);
    animation->update(0.1F);
    animation->update(0.1F);
    se::Value heard;
    ASSERT_TRUE(engine->evalString("heard.join(', ')", 0, &heard));
    EXPECT_EQ(heard.toString(), "start walk, event step, complete walk, start jump, end walk, dispose walk");
    record.toObject()->unroot();
}

// "pose" is a single key: an animation of no duration. "first" turns the root over a second.
constexpr const char *kPosedSkeleton = R"({
"skeleton": {"spine": "3.8.99"},
"bones": [{"name": "root"}],
"animations": {
  "first": {"bones": {"root": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 90}]}}},
  "pose": {"bones": {"root": {"translate": [{"time": 0, "x": 5}]}}}
}})";

// Every notification of a state, as "type animation".
class HeardNotifications : public spine::AnimationStateListenerObject {
public:
    explicit HeardNotifications(std::vector<std::string> &log) : _log(log) {}
    void callback(spine::AnimationState *, spine::EventType type, spine::TrackEntry *entry, spine::Event *) override {
        static const char *const kTypes[] = {"start", "interrupt", "end", "complete", "dispose", "event"};
        _log.push_back(std::string(kTypes[type]) + " " + entry->getAnimation()->getName().buffer());
    }

private:
    std::vector<std::string> &_log;
};

// The animation shows a set animation's pose at once, yet plays on from there as a bare state
// that is only updated and then applied each step: a queued entry behind an animation of no
// duration takes over, and such an animation completes, on the same steps.
TEST_F(SkeletonAnimationTest, AnimationsOfNoDurationPlayAsABareStateDoes) {
    spinetest::registerAsset("posed", kPosedSkeleton, texture.get(), textureLoader);
    animation = new SkeletonAnimation();
    animation->initWithUUID("posed");
    animation->getState()->getData()->setDefaultMix(0.2F);
    auto heard = [this](spine::TrackEntry *e, const char *what) {
        log.push_back(std::string(what) + " " + e->getAnimation()->getName().buffer());
    };
    animation->setStartListener([=](spine::TrackEntry *e) { heard(e, "start"); });
    animation->setInterruptListener([=](spine::TrackEntry *e) { heard(e, "interrupt"); });
    animation->setEndListener([=](spine::TrackEntry *e) { heard(e, "end"); });
    animation->setDisposeListener([=](spine::TrackEntry *e) { heard(e, "dispose"); });
    animation->setCompleteListener([=](spine::TrackEntry *e) { heard(e, "complete"); });

    spine::SkeletonData *data = animation->getSkeleton()->getData();
    spine::Skeleton bareSkeleton(data);
    spine::AnimationStateData bareData(data);
    bareData.setDefaultMix(0.2F);
    spine::AnimationState bare(&bareData);
    std::vector<std::string> bareLog;
    HeardNotifications listener(bareLog);
    bare.setListener(&listener);

    constexpr float kStep = 0.0337F;
    auto steps = [&](int count) {
        for (int i = 0; i < count; ++i) {
            animation->update(kStep);
            log.push_back("|");
            bare.update(kStep);
            bare.apply(bareSkeleton);
            bareLog.push_back("|");
        }
    };
    // A looping pose completes once per step; the skeleton shows it before the first.
    spine::TrackEntry *looping = animation->setAnimation(0, "pose", true);
    bare.setAnimation(0, "pose", true);
    EXPECT_EQ(animation->findBone("root")->getX(), 5);
    steps(3);
    EXPECT_FLOAT_EQ(looping->getTrackTime(), 3 * kStep);
    EXPECT_EQ(log, (std::vector<std::string>{"start pose", "complete pose", "|", "complete pose", "|",
                                             "complete pose", "|"}));

    // Mixed from "first", a pose with "first" queued behind it at no delay: the queued entry
    // takes over on the second step, not the first.
    animation->setAnimation(0, "first", true);
    bare.setAnimation(0, "first", true);
    steps(10); // the looping pose has mixed out
    log.clear();
    bareLog.clear();
    animation->setAnimation(0, "pose", false);
    animation->addAnimation(0, "first", true, 0);
    bare.setAnimation(0, "pose", false);
    bare.addAnimation(0, "first", true, 0);
    steps(12);
    EXPECT_EQ(log, bareLog);
    const std::vector<std::string> firstTwoSteps(log.begin(), log.begin() + 6);
    EXPECT_EQ(firstTwoSteps, (std::vector<std::string>{"interrupt first", "start pose", "complete pose", "|",
                                                       "interrupt pose", "start first"}));
}

// Script may let go of the animation from a listener; the rest of the dispatch still runs.
TEST_F(SkeletonAnimationTest, AListenerMayDropTheLastReference) {
    spine::TrackEntry *walk = animation->setAnimation(0, "walk", false);
    animation->setEventListener([&](spine::TrackEntry *, spine::Event *) {
        log.push_back("event");
        animation = nullptr;
    });
    animation->setTrackEventListener(walk, [&](spine::TrackEntry *, spine::Event *) { log.push_back("track event"); });
    SkeletonAnimation *raw = animation.get();
    raw->update(0.3F);
    EXPECT_EQ(log, (std::vector<std::string>{"event", "track event"}));
}

} // namespace
} // namespace ox
