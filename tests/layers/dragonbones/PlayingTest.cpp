// How animations play, against the numbers the reference runtime gives for the same files: the
// cross-fade a frame action starts, the order events reach listeners, last key frames tweening
// back while looping, animations without frames, actions and events under every key, IK key
// frames, slot colour and deform, hit tests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layers/dragonbones/Animation.h"
#include "layers/dragonbones/AnimationState.h"
#include "layers/dragonbones/Armature.h"
#include "layers/dragonbones/Bone.h"
#include "layers/dragonbones/DbbinWriter.h"
#include "layers/dragonbones/DragonBones.h"
#include "layers/dragonbones/DragonBonesData.h"
#include "layers/dragonbones/PlayFixtures.h"
#include "layers/dragonbones/TestRuntime.h"
#include "layers/dragonbones/WorldClock.h"

namespace dragonBones {
namespace {

// One armature of an export read as JSON or from its .dbbin, on the world's clock, with every
// event it dispatches kept as "type (animation)" or "type name" for frame and sound events.
class Played {
public:
    Played(const std::string &json, bool binary, const char *armatureName = "a") {
        DragonBonesData *data = nullptr;
        if (binary) {
            DragonBonesData *unscaled = JSONDataParser().parseDragonBonesData(json.data(), json.size());
            const std::vector<char> bytes = unscaled != nullptr ? testing::writeDbbin(json, *unscaled) : std::vector<char>{};
            if (unscaled != nullptr) {
                unscaled->returnToPool();
            }
            data = factory.parseDragonBonesData(bytes.data(), bytes.size(), "", 1.0F);
        } else {
            data = factory.parseDragonBonesData(json.c_str());
        }
        armature = data != nullptr ? factory.buildArmature(armatureName) : nullptr;
        if (armature == nullptr) {
            return;
        }
        animation = armature->getAnimation();
        world.getClock()->add(armature);
        testing::RecordingProxy &proxy = *factory.proxyOf(armature);
        proxy.listenToAll();
        proxy.onEvent = [this](EventObject *event) {
            const bool named = event->type == EventObject::FRAME_EVENT || event->type == EventObject::SOUND_EVENT;
            events.push_back(event->type + " " +
                             (named ? event->name : "(" + (event->animationState != nullptr ? event->animationState->name : "") + ")"));
        };
    }
    ~Played() {
        if (armature != nullptr) {
            armature->dispose();
        }
        world.advanceTime(0.0F);
        world.advanceTime(0.0F);
    }
    // Advances the world; the events it dispatched.
    std::vector<std::string> step(float seconds) {
        events.clear();
        world.advanceTime(seconds);
        return events;
    }
    Bone &bone(const char *name) const { return *armature->getBone(name); }
    Slot &slot(const char *name) const { return *armature->getSlot(name); }

    DragonBones world{nullptr};
    testing::TestFactory factory{&world};
    Armature *armature{nullptr};
    Animation *animation{nullptr};
    std::vector<std::string> events;
};

using Events = std::vector<std::string>;

constexpr float kStep = 0.0337F;

// play("a", 0): the frame event at 27, the loop at 28 with the play action there; the action
// fades "b" in over its own 0.1 s holding b's play head at 0 while "a" fades out paused where it
// stands; "b" starts when its fade completes. Both forms of the file play alike.
TEST(ReferencePlay, AFrameActionCrossFadesAsTheReferenceDoes) {
    const struct {
        int step;
        float tx, ty;
        Events events;
    } rows[] = {
        {33, 109.2946F, 0.0F, {"frameEvent evt"}},
        {34, 12.3036F, 0.0F, {"loopComplete (a)"}},
        {35, -5.3227F, 6.74F, {"fadeOut (a)", "fadeIn (b)"}},
        {36, -22.949F, 13.48F, {}},
        {37, -40.0F, 22.8083F, {"fadeOutComplete (a)", "fadeInComplete (b)", "start (b)"}},
    };
    for (const bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "JSON");
        Played played(testing::kCrossFadeJson, binary);
        ASSERT_NE(played.armature, nullptr);
        ASSERT_NE(played.animation->play("a", 0), nullptr);
        EXPECT_EQ(played.step(kStep), (Events{"fadeIn (a)", "fadeInComplete (a)", "start (a)"})) << "a play without fade";
        for (int step = 2; step < rows[0].step; ++step) {
            ASSERT_EQ(played.step(kStep), Events{}) << "step " << step;
        }
        for (const auto &row : rows) {
            EXPECT_EQ(played.step(kStep), row.events) << "step " << row.step;
            const Matrix &b = played.bone("b").globalTransformMatrix;
            EXPECT_NEAR(b.tx, row.tx, 2e-4F) << "step " << row.step;
            EXPECT_NEAR(b.ty, row.ty, 2e-4F) << "step " << row.step;
        }
        EXPECT_EQ(played.animation->getStates().size(), 1U) << "a has gone";
    }
}

// play("a", 1): "a" ends at 100 on step 34 and fades out from there.
TEST(ReferencePlay, PlayedOnceTheFadeStartsFromTheEnd) {
    Played played(testing::kCrossFadeJson, false);
    ASSERT_NE(played.armature, nullptr);
    played.animation->play("a", 1);
    for (int step = 1; step < 34; ++step) {
        played.step(kStep);
    }
    const float expected[] = {110.0F, 59.45F, 8.9F, -40.0F};
    for (int i = 0; i < 4; ++i) {
        const Events events = played.step(kStep);
        if (i == 0) {
            EXPECT_EQ(events, (Events{"loopComplete (a)", "complete (a)"}));
        }
        EXPECT_NEAR(played.bone("b").globalTransformMatrix.tx, expected[i], 2e-4F) << "step " << 34 + i;
    }
}

// While the play goes on past the pass, the last key frame tweens toward key frame 0 over the
// rest of the animation; on the last pass it holds.
TEST(ReferencePlay, LastKeyFramesTweenBackWhileLooping) {
    Played played(testing::kPlayJson, false);
    ASSERT_NE(played.armature, nullptr);
    played.animation->play("wrap");
    const struct {
        float advance;
        float x;
        float alpha;
        int redOffset;
        std::vector<float> deform;
    } passes[] = {
        {0.75F, 50.0F, 0.5F, -50, {0, 0, 2, 3, 0, 0}}, // first of two passes, frame 7.5
        {1.0F, 100.0F, 0.0F, -100, {0, 0, 4, 6, 0, 0}}, // the last pass, frame 7.5
    };
    for (const auto &pass : passes) {
        played.step(pass.advance);
        SCOPED_TRACE(played.animation->getLastAnimationState()->getCurrentPlayTimes());
        EXPECT_NEAR(played.bone("root").animationPose.x, pass.x, 1e-3F);
        const ColorTransform &color = played.slot("tint")._colorTransform;
        EXPECT_NEAR(color.alphaMultiplier, pass.alpha, 1e-4F);
        EXPECT_EQ(color.redOffset, pass.redOffset);
        EXPECT_EQ(played.slot("cloth")._deformVertices->vertices, pass.deform);
    }
}

// An animation of no frames ("duration" 0 or none, as real exports write a static pose) plays
// once from its start whatever the call asks: the first advance of any length completes it, with
// every event of a whole play, and later advances fire nothing.
TEST(ReferencePlay, AnAnimationWithoutFramesPlaysOnceOnTheFirstAdvance) {
    using Start = AnimationState *(*)(Animation &, const char *, int);
    const struct {
        const char *call;
        Start start;
    } calls[] = {
        {"play", [](Animation &a, const char *n, int t) { return a.play(n, t); }},
        {"fadeIn", [](Animation &a, const char *n, int t) { return a.fadeIn(n, 0.0F, t); }},
        {"gotoAndPlayByTime", [](Animation &a, const char *n, int t) { return a.gotoAndPlayByTime(n, 0.5F, t); }},
        {"gotoAndPlayByFrame", [](Animation &a, const char *n, int t) { return a.gotoAndPlayByFrame(n, 3, t); }},
        {"gotoAndPlayByProgress", [](Animation &a, const char *n, int t) { return a.gotoAndPlayByProgress(n, 0.7F, t); }},
    };
    const float advances[] = {0.1F, 1e-5F, 5.0F};
    int run = 0;
    for (const char *name : {"pose", "still"}) {
        for (const auto &call : calls) {
            for (const int times : {1, 0, -1, 3}) {
                const float dt = advances[run++ % 3];
                SCOPED_TRACE(std::string(call.call) + "(\"" + name + "\", " + std::to_string(times) + "), advanced " +
                             std::to_string(dt));
                Played played(testing::kPlayJson, false);
                ASSERT_NE(played.armature, nullptr);
                AnimationState *state = call.start(*played.animation, name, times);
                ASSERT_NE(state, nullptr);
                EXPECT_TRUE(state->isPlaying());
                EXPECT_FALSE(state->isCompleted());
                EXPECT_EQ(state->getCurrentPlayTimes(), 0U);
                EXPECT_EQ(state->getCurrentTime(), 0.0F);
                EXPECT_EQ(state->playTimes, 1U);

                const std::string n = std::string(" (") + name + ")";
                EXPECT_EQ(played.step(dt),
                          (Events{"fadeIn" + n, "fadeInComplete" + n, "start" + n, "loopComplete" + n, "complete" + n}));
                EXPECT_FALSE(state->isPlaying());
                EXPECT_TRUE(state->isCompleted());
                EXPECT_TRUE(played.animation->isCompleted());
                EXPECT_EQ(state->getCurrentPlayTimes(), 1U);
                EXPECT_EQ(state->playTimes, 1U);
                EXPECT_NEAR(state->getCurrentTime(), 1e-6F, 1e-7F);
                EXPECT_NEAR(played.bone("root").animationPose.x, 7.0F, 1e-6F);
                EXPECT_EQ(played.step(dt), Events{});
                EXPECT_EQ(played.step(0.5F), Events{});
            }
        }
    }
}

// Key frames without a duration last one frame each.
TEST(ReferencePlay, KeyFramesWithoutDurationLastOneFrame) {
    Played played(testing::kPlayJson, false);
    ASSERT_NE(played.armature, nullptr);
    for (const unsigned frame : {0U, 1U, 2U}) {
        played.animation->gotoAndStopByFrame("steps", frame);
        played.armature->advanceTime(0.0F);
        EXPECT_NEAR(played.bone("root").animationPose.x, static_cast<float>(frame + 1), 1e-6F) << "frame " << frame;
    }
}

// Animation frames, 5.0 whole-transform bone frames and display frames fire events from "event",
// "events" and "sound", and play from "action" and untyped "actions": a bone frame's play runs in
// the child armature of the slot named like the bone, a display frame's in its slot's.
TEST(ReferencePlay, ActionsAndEventsComeFromEveryKey) {
    Played played(testing::kPlayJson, false);
    ASSERT_NE(played.armature, nullptr);
    Armature *spark = played.slot("gem").getChildArmature();
    ASSERT_NE(spark, nullptr);
    std::vector<std::string> owners;
    played.factory.proxyOf(played.armature)->onEvent = [&](EventObject *event) {
        if (event->type == EventObject::FRAME_EVENT || event->type == EventObject::SOUND_EVENT) {
            owners.push_back(event->name + ":" + (event->bone != nullptr ? event->bone->getName() : "") + ":" +
                             (event->slot != nullptr ? event->slot->getName() : ""));
        }
    };
    played.animation->play("cues");
    const struct {
        int frame;
        const char *childPlays;
        std::vector<std::string> owners;
    } steps[] = {
        {1, "", {"e0::", "s0::"}},
        {2, "glow", {"e2::", "e2b::"}},
        {4, "shine", {"boneEvent:gem:gem"}},
        {6, "glow", {"slotEvent:gem:gem"}},
    };
    int frame = 0;
    for (const auto &step : steps) {
        std::vector<std::string> seen;
        for (; frame < step.frame; ++frame) {
            owners.clear();
            played.step(0.1F);
            seen.insert(seen.end(), owners.begin(), owners.end());
        }
        EXPECT_EQ(seen, step.owners) << "frame " << step.frame;
        EXPECT_EQ(spark->getAnimation()->getLastAnimationName(), step.childPlays) << "frame " << step.frame;
    }
}

// An IK key frame that tweens gives the constraint its bend and weight as they are (the weight is
// not tweened); one that steps leaves what the constraint had.
TEST(ReferencePlay, IKKeyFramesApplyTheirValuesOnlyWhereTheyTween) {
    Played played(testing::kPlayJson, false);
    ASSERT_NE(played.armature, nullptr);
    const IKConstraint &aim = played.armature->getConstraints().at(0);
    const struct {
        unsigned frame;
        float weight;
        bool bendPositive;
    } cases[] = {{2, 0.5F, false}, {5, 0.5F, false}, {8, 0.8F, true}, {1, 0.5F, false}};
    for (const auto &c : cases) {
        played.animation->gotoAndStopByFrame("aim", c.frame);
        played.armature->advanceTime(0.0F);
        EXPECT_FLOAT_EQ(aim.weight, c.weight) << "frame " << c.frame;
        EXPECT_EQ(aim.bendPositive, c.bendPositive) << "frame " << c.frame;
    }
}

// The first slot in draw order whose current display's box holds the point, the point taken into
// the slot's space (turned and scaled boxes); a display change counts at once.
TEST(ReferencePlay, ContainsPointFindsTheFirstSlotInDrawOrder) {
    Played played(testing::kHitJson, false);
    ASSERT_NE(played.armature, nullptr);
    const struct {
        float x, y;
        const char *slot;
    } points[] = {
        {50, 8, "over"},   {53, -9, "over"},  {50, 0, "under"}, {58, 0, "under"}, {56, 7, ""},
        {210, 5, "swap"},  {203, 16, "poly"}, {210, 15, ""},    {203, 18, ""},
    };
    const auto hit = [&](float x, float y) {
        const Slot *slot = played.armature->containsPoint(x, y);
        return std::string(slot != nullptr ? slot->getName() : "");
    };
    for (const auto &p : points) {
        EXPECT_EQ(hit(p.x, p.y), p.slot) << p.x << ", " << p.y;
    }
    Slot &swap = played.slot("swap");
    swap._setDisplayIndex(1); // as a timeline sets it: shown at the slot's next update
    EXPECT_EQ(hit(210, 5), "poly");
    swap.setDisplayIndex(0);
    EXPECT_EQ(hit(210, 5), "swap");
}

// A box on a bone that moves is hit where the bone is now, also after a test at its old place.
TEST(ReferencePlay, ContainsPointFollowsAMovingBone) {
    Played played(testing::kHitJson, false);
    ASSERT_NE(played.armature, nullptr);
    const auto hit = [&](float x, float y) {
        const Slot *slot = played.armature->containsPoint(x, y);
        return std::string(slot != nullptr ? slot->getName() : "");
    };
    EXPECT_EQ(hit(0, 100), "moving");
    ASSERT_NE(played.animation->play("slide", 1), nullptr);
    const struct {
        float advance, x;
    } steps[] = {{0.0F, 0.0F}, {0.5F, 50.0F}, {0.5F, 100.0F}};
    for (const auto &step : steps) {
        played.step(step.advance);
        EXPECT_NEAR(played.bone("mover").globalTransformMatrix.tx, step.x, 1e-3F);
        EXPECT_EQ(hit(step.x, 100), "moving") << "at " << step.x;
        EXPECT_EQ(hit(step.x - 20, 100), "") << "left of " << step.x;
    }
}

} // namespace
} // namespace dragonBones
