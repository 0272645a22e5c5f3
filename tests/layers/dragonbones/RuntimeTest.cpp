#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "layers/dragonbones/Animation.h"
#include "layers/dragonbones/AnimationState.h"
#include "layers/dragonbones/Armature.h"
#include "layers/dragonbones/Bone.h"
#include "layers/dragonbones/DisplayData.h"
#include "layers/dragonbones/DragonBones.h"
#include "layers/dragonbones/DragonBonesData.h"
#include "layers/dragonbones/WorldClock.h"
#include "layers/dragonbones/TestRuntime.h"
#include "layers/dragonbones/RuntimeChecks.h"

namespace dragonBones {
namespace {

using testing::RecordingProxy;

using testing::kPi;
constexpr float kDegree = kPi / 180.0F;

using testing::liveOutsidePools;

class RigTest : public ::testing::Test {
protected:
    void SetUp() override {
        soundManager.listened.insert(EventObject::SOUND_EVENT);
        ASSERT_NE(factory.parseDragonBonesData(testing::kRigJson.c_str()), nullptr);
        ASSERT_NE(factory.parseTextureAtlasData(testing::kRigAtlasJson.c_str(), nullptr), nullptr);
        armature = factory.buildArmature("rig");
        ASSERT_NE(armature, nullptr);
        proxy = factory.proxyOf(armature);
        animation = armature->getAnimation();
    }
    void TearDown() override {
        if (armature != nullptr) {
            armature->dispose();
        }
        // Child armatures go back one advance after their parent.
        world.advanceTime(0.0F);
        world.advanceTime(0.0F);
        factory.clear();
    }
    Bone &bone(const char *name) const { return *armature->getBone(name); }
    Slot &slot(const char *name) const { return *armature->getSlot(name); }
    void poseAt(const char *name, float time) {
        ASSERT_NE(animation->gotoAndStopByTime(name, time), nullptr);
        armature->advanceTime(0.0F);
    }

    RecordingProxy soundManager;
    DragonBones world{&soundManager};
    testing::TestFactory factory{&world};
    Armature *armature{nullptr};
    RecordingProxy *proxy{nullptr};
    Animation *animation{nullptr};
};

void expectMatrix(const Matrix &m, std::vector<float> expected, const char *what) {
    const float actual[] = {m.a, m.b, m.c, m.d, m.tx, m.ty};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1e-4F) << what << " entry " << i;
    }
}

// Worked by hand: root at (10, 5); arm 20 along root, turned 90°; hand 10 along arm with a 30°
// skew and x scale -1. arm = [0 -1; 1 0] + (30, 5); hand local = [-1 -0.5; 0 cos30] + (10, 0).
TEST_F(RigTest, SetupPoseMatchesHandWorkedMatrices) {
    const float cos30 = std::cos(30.0F * kDegree);
    expectMatrix(bone("root").globalTransformMatrix, {1, 0, 0, 1, 10, 5}, "root");
    expectMatrix(bone("arm").globalTransformMatrix, {0, 1, -1, 0, 30, 5}, "arm");
    expectMatrix(bone("hand").globalTransformMatrix, {0, -1, -cos30, -0.5F, 30, 15}, "hand");
    bone("arm").updateGlobalTransform();
    EXPECT_NEAR(bone("arm").global.rotation, kPi / 2, 1e-5F);
    EXPECT_NEAR(bone("arm").global.x, 30, 1e-5F);
    armature->setFlipX(true);
    armature->advanceTime(0.0F);
    expectMatrix(bone("hand").globalTransformMatrix, {0, -1, cos30, -0.5F, -30, 15}, "flipped hand");
    armature->setFlipX(false);
    armature->setFlipY(true);
    armature->advanceTime(0.0F);
    expectMatrix(bone("arm").globalTransformMatrix, {0, -1, -1, 0, 30, -5}, "flipped arm");
}

TEST_F(RigTest, OffsetModesAddToOrOverrideTheAnimation) {
    Bone &root = bone("root");
    root.offset.x = 1.0F;
    poseAt("line", 0.5F);
    EXPECT_NEAR(root.globalTransformMatrix.tx, 10 + 50 + 1, 1e-3F);
    root.offsetMode = OffsetMode::Override;
    armature->advanceTime(0.0F);
    EXPECT_NEAR(root.globalTransformMatrix.tx, 10 + 1, 1e-3F);
    root.offsetMode = OffsetMode::None;
    armature->advanceTime(0.0F);
    EXPECT_NEAR(root.globalTransformMatrix.tx, 10 + 50, 1e-3F);
}

// Independent values: quad in p², quad out p(2 - p), in-out 0.5 (1 - cos πp); the curve is
// CSS "ease" (0.25, 0.1, 0.25, 1), whose y at x = 0.5 is 0.8024.
TEST_F(RigTest, TweenValuesAtStartMiddleAndEndPerKind) {
    const struct {
        const char *animation;
        float time;
        float x;
    } cases[] = {
        {"line", 0.0F, 0}, {"line", 0.5F, 50}, {"line", 1.0F, 100},
        {"step", 0.5F, 0}, {"step", 0.99F, 0}, {"step", 1.0F, 100},
        {"quadIn", 0.0F, 0}, {"quadIn", 0.5F, 25}, {"quadIn", 1.0F, 100},
        {"quadOut", 0.5F, 75}, {"quadInOut", 0.25F, 14.645F}, {"quadInOut", 0.5F, 50}, {"quadInOut", 0.75F, 85.355F},
        {"curve", 0.0F, 0}, {"curve", 0.5F, 80.24F}, {"curve", 1.0F, 100},
    };
    for (const auto &c : cases) {
        poseAt(c.animation, c.time);
        EXPECT_NEAR(bone("root").animationPose.x, c.x, 0.3F) << c.animation << " at " << c.time;
    }
    poseAt("slots", 0.5F);
    EXPECT_EQ(bone("root").animationPose.x, 0.0F) << "a bone no state drives returns to its setup pose";
    animation->getLastAnimationState()->resetToPose = false;
    animation->gotoAndStopByTime("line", 0.5F)->resetToPose = false;
    armature->advanceTime(0.0F);
    animation->gotoAndStopByTime("slots", 0.5F)->resetToPose = false;
    armature->advanceTime(0.0F);
    EXPECT_NEAR(bone("root").animationPose.x, 50, 1e-3F) << "unless the state asks to keep it";
}

TEST_F(RigTest, RotationTweensTakeTheShortWayUnlessTurnsAreGiven) {
    const struct {
        const char *animation;
        float degrees;
    } cases[] = {{"spinShort", -45}, {"spin", 135}, {"spinBack", -135}};
    for (const auto &c : cases) {
        poseAt(c.animation, 0.5F);
        EXPECT_NEAR(bone("root").animationPose.rotation, c.degrees * kDegree, 1e-3F) << c.animation;
    }
    poseAt("grow", 0.5F);
    bone("root").updateGlobalTransform();
    EXPECT_NEAR(bone("root").global.scaleX, 2.0F, 1e-4F);
    EXPECT_NEAR(bone("root").global.scaleY, 0.75F, 1e-4F);
}

// The upper layer takes 0.7; the lower one gets the 0.3 left. A bone masked out of the upper
// state leaves the lower state its whole weight.
TEST_F(RigTest, TwoLayersShareWeightAndMasksSkipBones) {
    AnimationState *upper = animation->fadeIn("hold100", 0.0F, -1, 1, "", AnimationFadeOutMode::None);
    AnimationState *lower = animation->fadeIn("hold10", 0.0F, -1, 0, "", AnimationFadeOutMode::None);
    ASSERT_TRUE(upper && lower);
    upper->weight = 0.7F;
    upper->addBoneMask("root", false);
    EXPECT_TRUE(upper->containsBoneMask("root"));
    EXPECT_FALSE(upper->containsBoneMask("arm"));
    armature->advanceTime(0.1F);
    EXPECT_NEAR(bone("root").animationPose.x, 0.7F * 100 + 0.3F * 10, 1e-3F);
    EXPECT_NEAR(bone("arm").animationPose.x, 10, 1e-3F);
    upper->removeAllBoneMask();
    armature->advanceTime(0.1F);
    EXPECT_NEAR(bone("arm").animationPose.x, 73, 1e-3F);
    upper->addBoneMask("root");
    EXPECT_TRUE(upper->containsBoneMask("hand")) << "a recursive mask takes the descendants";
    upper->removeBoneMask("arm");
    EXPECT_TRUE(upper->containsBoneMask("root"));
    EXPECT_FALSE(upper->containsBoneMask("hand"));
}

// An additive state adds its weighted values whatever the layers took; a display controller
// keeps other states off the slot's display.
TEST_F(RigTest, AdditiveStatesAndDisplayControllers) {
    AnimationState *extra = animation->fadeIn("hold100", 0.0F, -1, 1, "", AnimationFadeOutMode::None);
    ASSERT_NE(animation->fadeIn("hold10", 0.0F, -1, 0, "", AnimationFadeOutMode::None), nullptr);
    extra->additiveBlending = true;
    extra->weight = 0.5F;
    armature->advanceTime(0.1F);
    EXPECT_NEAR(bone("root").animationPose.x, 10 + 0.5F * 100, 1e-3F);

    slot("swap").displayController = "other";
    poseAt("slots", 0.5F);
    EXPECT_EQ(slot("swap").getDisplayIndex(), 0);
    slot("swap").displayController = "slots";
    armature->advanceTime(0.0F);
    EXPECT_EQ(slot("swap").getDisplayIndex(), 1);
}

TEST_F(RigTest, ChildArmaturesInheritAnimationsOfTheirName) {
    Armature *child = slot("child").getChildArmature();
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(factory.replaceAnimation(armature, factory.getArmatureData("gem"), false));
    const AnimationState *own = child->getAnimation()->getLastAnimationState();
    ASSERT_NE(animation->play("shine"), nullptr);
    EXPECT_NE(child->getAnimation()->getLastAnimationState(), own) << "the child plays its shine anew";
    child->inheritAnimation = false;
    own = child->getAnimation()->getLastAnimationState();
    animation->play("shine");
    EXPECT_EQ(child->getAnimation()->getLastAnimationState(), own);
}

TEST_F(RigTest, CrossFadeMixesThenDropsTheOldState) {
    animation->play("hold10");
    armature->advanceTime(0.1F);
    animation->fadeIn("hold100", 1.0F);
    armature->advanceTime(0.5F);
    EXPECT_NEAR(bone("root").animationPose.x, 0.5F * 100 + 0.5F * 10, 1e-3F);
    armature->advanceTime(0.6F);
    EXPECT_NEAR(bone("root").animationPose.x, 100, 1e-3F);
    EXPECT_EQ(animation->getStates().size(), 1U);
    EXPECT_EQ(animation->getLastAnimationName(), "hold100");
}

TEST_F(RigTest, FadeOutModesPickTheStatesThatFade) {
    const struct {
        AnimationFadeOutMode mode;
        std::vector<bool> fading; // layer 0 "x", layer 1 "x", layer 0 "y"
    } cases[] = {
        {AnimationFadeOutMode::None, {false, false, false}},
        {AnimationFadeOutMode::SameLayer, {true, false, true}},
        {AnimationFadeOutMode::SameGroup, {true, true, false}},
        {AnimationFadeOutMode::SameLayerAndGroup, {true, false, false}},
        {AnimationFadeOutMode::All, {true, true, true}},
    };
    for (const auto &c : cases) {
        animation->reset();
        AnimationState *states[] = {animation->fadeIn("line", 0.0F, -1, 0, "x", AnimationFadeOutMode::None),
                                    animation->fadeIn("step", 0.0F, -1, 1, "x", AnimationFadeOutMode::None),
                                    animation->fadeIn("grow", 0.0F, -1, 0, "y", AnimationFadeOutMode::None)};
        animation->fadeIn("spin", 0.2F, -1, 0, "x", c.mode);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(states[i]->_fadeState > 0, c.fading[i]) << "mode " << static_cast<int>(c.mode) << " state " << i;
        }
    }
}

// Events reach the proxy at the end of the world advance that queued them, in the order they
// happened: a state's fade, then its play head (the frames of a pass ending, its loop end, the
// frames of the next pass).
TEST_F(RigTest, EventsArriveInOrderAtTheEndOfTheirWorldAdvance) {
    world.getClock()->add(armature);
    proxy->listenToAll();
    std::vector<int> payload;
    std::string boneName;
    proxy->onEvent = [&](EventObject *event) {
        if (event->name == "f0" && event->actionData != nullptr && payload.empty()) {
            payload = event->actionData->ints;
            boneName = event->getBone() != nullptr ? event->getBone()->getName() : "";
        }
    };
    animation->play("events");
    world.advanceTime(0.25F);
    EXPECT_EQ(proxy->events, (std::vector<std::string>{"fadeIn", "fadeInComplete", "start", "frameEvent:f0"}));
    for (int i = 0; i < 9; ++i) {
        world.advanceTime(0.25F);
    }
    const std::vector<std::string> expected{
        "fadeIn", "fadeInComplete", "start", "frameEvent:f0", "frameEvent:f5", "soundEvent:s5",
        "loopComplete", "frameEvent:f0", "frameEvent:f5", "soundEvent:s5", "loopComplete", "complete"};
    EXPECT_EQ(proxy->events, expected);
    EXPECT_EQ(soundManager.events, (std::vector<std::string>{"soundEvent:s5", "soundEvent:s5"}));
    EXPECT_EQ(payload, std::vector<int>{7});
    EXPECT_EQ(boneName, "arm");
    EXPECT_TRUE(animation->isCompleted());
    EXPECT_FALSE(animation->isPlaying());
}

TEST_F(RigTest, DisposeFromAListenerWaitsForTheNextAdvance) {
    world.getClock()->add(armature);
    proxy->listenToAll();
    bool inPoolDuringCallback = true;
    int disposals = 0;
    proxy->onEvent = [&](EventObject *event) {
        if (event->type == EventObject::COMPLETE) {
            armature->dispose();
            armature->dispose();
            world.advanceTime(1.0F); // a nested advance must not return it either
            ++disposals;
            inPoolDuringCallback = armature->isInPool();
        }
    };
    animation->play("line");
    world.advanceTime(1.5F);
    ASSERT_EQ(disposals, 1);
    EXPECT_FALSE(inPoolDuringCallback);
    EXPECT_FALSE(armature->isInPool());
    EXPECT_EQ(proxy->clears, 0);
    EXPECT_FALSE(world.getClock()->contains(armature));
    world.advanceTime(0.0F);
    EXPECT_EQ(proxy->clears, 1);
    armature = nullptr;
}

TEST_F(RigTest, NegativeAndNaNAdvancesCountAsZero) {
    world.getClock()->add(armature);
    animation->play("line");
    world.advanceTime(0.5F);
    const float before = world.getClock()->time;
    for (float bad : {-1.0F, std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity()}) {
        world.advanceTime(bad);
        armature->advanceTime(bad);
    }
    EXPECT_EQ(world.getClock()->time, before);
    EXPECT_NEAR(animation->getLastAnimationState()->getCurrentTime(), 0.5F, 1e-5F);
}

// Rect 20×10 on arm (turned 90° at (30, 5)): x 25..35, y -5..15. Ellipse 20×10 on root at
// (10, 5). Polygon: the square 0..10 less the notch above y = 5 + |x - 5|, at (100, 100).
TEST_F(RigTest, ContainsPointOnAGrid) {
    for (float y = -10.0F; y < 20.0F; y += 1.0F) {
        for (float x = -5.0F; x < 40.0F; x += 1.0F) {
            const float px = x + 0.37F, py = y + 0.41F;
            const bool inRect = px >= 25 && px <= 35 && py >= -5 && py <= 15;
            const float ex = (px - 10) / 10, ey = (py - 5) / 5;
            const bool inEllipse = ex * ex + ey * ey <= 1;
            Slot *hit = armature->containsPoint(px, py);
            const std::string expected = inRect ? "rect" : inEllipse ? "ellipse" : "";
            EXPECT_EQ(hit != nullptr ? hit->getName() : "", expected) << px << ", " << py;
        }
    }
    for (float y = -2.0F; y < 12.0F; y += 1.0F) {
        for (float x = -2.0F; x < 12.0F; x += 1.0F) {
            const float lx = x + 0.3F, ly = y + 0.2F;
            const bool inside = lx > 0 && lx < 10 && ly > 0 && ly < 10 && ly < 5 + std::abs(lx - 5);
            EXPECT_EQ(slot("poly").containsPoint(100 + lx, 100 + ly), inside) << lx << ", " << ly;
        }
    }
}

TEST_F(RigTest, IKAimsReachesAndBends) {
    const Matrix &aimer = bone("aimer").globalTransformMatrix;
    EXPECT_NEAR(std::atan2(aimer.b, aimer.a), kPi / 2, 1e-4F);
    armature->getConstraints()[0].weight = 0.5F;
    armature->advanceTime(0.0F);
    EXPECT_NEAR(std::atan2(aimer.b, aimer.a), kPi / 4, 1e-4F);

    const Matrix &lower = bone("lower").globalTransformMatrix;
    const auto expectJointAndReach = [&](float jointX, float jointY) {
        EXPECT_NEAR(lower.tx, jointX, 1e-3F);
        EXPECT_NEAR(lower.ty, jointY, 1e-3F);
        EXPECT_NEAR(lower.tx + lower.a * 10, 10, 1e-3F);
        EXPECT_NEAR(lower.ty + lower.b * 10, 10, 1e-3F);
    };
    expectJointAndReach(10, 0);
    armature->getConstraints()[1].bendPositive = false;
    armature->advanceTime(0.0F);
    expectJointAndReach(0, 10);
}

TEST_F(RigTest, SlotTimelinesDriveDisplayColourDeformDrawOrderAndIK) {
    auto &swap = static_cast<testing::CountingSlot &>(slot("swap"));
    poseAt("slots", 0.2F);
    EXPECT_EQ(swap.getDisplayIndex(), 0);
    poseAt("slots", 0.5F);
    EXPECT_EQ(swap.getDisplayIndex(), 1);
    EXPECT_EQ(swap._displayData->name, "b_png");
    EXPECT_NEAR(swap._colorTransform.alphaMultiplier, 0.5F, 1e-4F);
    EXPECT_EQ(swap._colorTransform.redOffset, 50);
    EXPECT_GT(swap.colors, 0);
    const std::vector<float> deform{0, 0, 2, 3, 0, 0, 0, 0};
    EXPECT_EQ(slot("mesh")._deformVertices->vertices, deform);
    EXPECT_EQ(armature->getSlots()[2]->getName(), "body");
    EXPECT_EQ(slot("body")._zOrder, 2);
    // IK takes the current key frame's weight as it is, untweened.
    EXPECT_NEAR(armature->getConstraints()[0].weight, 1.0F, 1e-6F);
    poseAt("line", 0.0F);
    EXPECT_EQ(swap.getDisplayIndex(), 0) << "a new animation puts undriven slots back";
    EXPECT_EQ(armature->getSlots()[0]->getName(), "body");
}

// Pivot ratios are of the untrimmed frame; the pivot is kept in the y-up space of the display.
TEST_F(RigTest, PivotFollowsTheTextureFrame) {
    EXPECT_FLOAT_EQ(slot("body")._pivotX, 20.0F);
    EXPECT_FLOAT_EQ(slot("body")._pivotY, 10.0F);
    EXPECT_FLOAT_EQ(slot("swap")._pivotX, 0.5F * 50 - 5);
    EXPECT_FLOAT_EQ(slot("swap")._pivotY, 20 - (0.5F * 30 - 2));
    ASSERT_NE(slot("body")._textureData, nullptr);
    EXPECT_EQ(slot("body")._textureData->name, "body_png");
}

TEST_F(RigTest, ChildArmatureFollowsItsSlot) {
    Slot &holder = slot("child");
    Armature *child = holder.getChildArmature();
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->getName(), "gem");
    EXPECT_EQ(child->getParent(), &holder);
    EXPECT_EQ(child->getAnimation()->getLastAnimationName(), "shine") << "its default action plays";
    armature->advanceTime(0.5F);
    EXPECT_NEAR(child->getBone("g")->animationPose.x, 5.0F, 1e-3F);
}

TEST_F(RigTest, ReplaceSkinSlotDisplayAndAnimation) {
    ArmatureData *data = factory.getArmatureData("rig");
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(factory.replaceSkin(armature, data->getSkin("alt")));
    EXPECT_EQ(slot("swap").getRawDisplayDatas().size(), 1U);
    EXPECT_EQ(slot("body").getRawDisplayDatas().size(), 1U) << "slots the skin lacks keep theirs";
    armature->advanceTime(0.0F);
    EXPECT_EQ(slot("swap")._displayData->name, "b_png");
    ASSERT_TRUE(factory.replaceSlotDisplay("rig", "rig", "swap", "a_png", &slot("swap"), 0));
    armature->advanceTime(0.0F);
    EXPECT_EQ(slot("swap")._displayData->name, "a_png");
    EXPECT_FALSE(factory.replaceSlotDisplay("rig", "rig", "swap", "missing", &slot("swap"), 0));
    ASSERT_TRUE(factory.replaceAnimation(armature, factory.getArmatureData("gem")));
    EXPECT_TRUE(animation->hasAnimation("shine"));
    EXPECT_FALSE(animation->hasAnimation("line"));
}

// An armature playing another export's animations keeps that export: removing it from the
// factory waits until the armature is gone, and the poses stay those of the live data.
TEST_F(RigTest, ReplacedAnimationsKeepTheirExportUntilTheArmatureGoes) {
    std::string otherJson = testing::kRigJson;
    const std::string lineEnd = R"("duration": 0, "x": 100)";
    otherJson.replace(otherJson.find(lineEnd), lineEnd.size(), R"("duration": 0, "x": 40)");
    DragonBonesData *other = factory.parseDragonBonesData(otherJson.c_str(), "other");
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(factory.replaceAnimation(armature, factory.getArmatureData("rig", "other")));
    factory.removeDragonBonesData("other");
    EXPECT_FALSE(other->isInPool());
    for (const float time : {0.25F, 0.5F, 1.0F}) {
        poseAt("line", time);
        EXPECT_NEAR(bone("root").animationPose.x, 40 * time, 1e-3F) << time;
    }
    animation->play("line");
    for (int i = 0; i < 4; ++i) {
        armature->advanceTime(0.3F);
    }
    EXPECT_NEAR(bone("root").animationPose.x, 40, 1e-3F);

    // Armature data no export holds (its owner gone, or never added) gives nothing to play.
    ArmatureData *orphan = BaseObject::borrowObject<ArmatureData>();
    EXPECT_FALSE(factory.replaceAnimation(armature, orphan));
    orphan->returnToPool();
    EXPECT_TRUE(animation->hasAnimation("line"));

    armature->dispose();
    armature = nullptr;
    world.advanceTime(0.0F);
    world.advanceTime(0.0F);
    EXPECT_TRUE(!BaseObject::isLive(other) || other->isInPool()) << "the last user returns the removed export";
}

// Slots showing another export's skin keep that export: removing it from the factory waits until
// the armature is gone, and the display records stay the live ones while the armature plays.
TEST_F(RigTest, ReplacedSkinKeepsItsExportUntilTheArmatureGoes) {
    DragonBonesData *other = factory.parseDragonBonesData(testing::kRigJson.c_str(), "other");
    ASSERT_NE(other, nullptr);
    SkinData *alt = factory.getArmatureData("rig", "other")->getSkin("alt");
    ASSERT_NE(alt, nullptr);
    DisplayData *shown = alt->getDisplay("swap", "b_png");
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(factory.replaceSkin(armature, alt));
    factory.removeDragonBonesData("other");
    ASSERT_TRUE(BaseObject::isLive(other) && !other->isInPool()) << "the armature still shows its skin";
    animation->play("line");
    for (int i = 0; i < 4; ++i) {
        armature->advanceTime(0.3F);
        ASSERT_EQ(slot("swap")._displayData, shown) << i;
        EXPECT_EQ(shown->name, "b_png") << i;
        ASSERT_NE(slot("swap")._textureData, nullptr);
        EXPECT_EQ(slot("swap")._textureData->name, "b_png") << i;
    }

    // A skin no live export holds is refused and changes nothing.
    auto *orphan = BaseObject::borrowObject<SkinData>();
    EXPECT_FALSE(factory.replaceSkin(armature, orphan, true));
    orphan->returnToPool();
    EXPECT_EQ(slot("body").getRawDisplayDatas().size(), 1U);

    armature->dispose();
    armature = nullptr;
    world.advanceTime(0.0F);
    world.advanceTime(0.0F);
    EXPECT_TRUE(!BaseObject::isLive(other) || other->isInPool()) << "the last user returns the removed export";
}

// A slot shown a display record of another export (replaceDisplay, replaceSlotDisplayList) and a
// data record made to name one keep that export until they go; a record no live export holds is
// refused and changes nothing.
TEST_F(RigTest, RecordsOfAnotherExportKeepItWhileTheyNameIt) {
    DragonBonesData *other = factory.parseDragonBonesData(testing::kRigJson.c_str(), "other");
    ASSERT_NE(other, nullptr);
    ArmatureData *theirs = factory.getArmatureData("rig", "other");
    DisplayData *shown = theirs->getSkin("alt")->getDisplay("swap", "b_png");
    ASSERT_TRUE(factory.replaceDisplay(&slot("swap"), shown, 0));
    ASSERT_TRUE(factory.replaceSlotDisplayList("other", "rig", "body", &slot("body")));
    ArmatureData *mine = factory.getArmatureData("rig", "rig");
    ASSERT_TRUE(mine->setDefaultSkin(theirs->getSkin("alt")));
    factory.removeDragonBonesData("other");
    ASSERT_TRUE(BaseObject::isLive(other) && !other->isInPool());
    EXPECT_EQ(other->users(), 2U) << "the armature and the armature data";
    armature->advanceTime(0.0F);
    EXPECT_EQ(slot("swap")._displayData, shown);

    auto *orphanDisplay = BaseObject::borrowObject<ImageDisplayData>();
    auto *orphanSkin = BaseObject::borrowObject<SkinData>();
    auto *orphanBone = BaseObject::borrowObject<BoneData>();
    EXPECT_FALSE(factory.replaceDisplay(&slot("swap"), orphanDisplay, 0));
    EXPECT_FALSE(mine->setDefaultSkin(orphanSkin));
    EXPECT_FALSE(mine->getBone("arm")->setParent(orphanBone));
    EXPECT_EQ(mine->getBone("arm")->parent, mine->getBone("root"));
    for (BaseObject *orphan : std::initializer_list<BaseObject *>{orphanDisplay, orphanSkin, orphanBone}) {
        orphan->returnToPool();
    }
    armature->advanceTime(0.0F);
    EXPECT_EQ(slot("swap")._displayData, shown);
    EXPECT_EQ(mine->defaultSkin, theirs->getSkin("alt"));

    armature->dispose();
    armature = nullptr;
    world.advanceTime(0.0F);
    world.advanceTime(0.0F);
    EXPECT_TRUE(BaseObject::isLive(other) && !other->isInPool()) << "the armature data still names its skin";
    factory.clear();
    EXPECT_TRUE(!BaseObject::isLive(other) || other->isInPool()) << "its holder gone, the export goes";
}

TEST_F(RigTest, EveryBorrowedObjectReturnsOnce) {
    const std::size_t before = liveOutsidePools();
    Armature *second = factory.buildArmature("rig");
    ASSERT_NE(second, nullptr);
    world.getClock()->add(second);
    factory.proxyOf(second)->listenToAll();
    second->getAnimation()->play("events");
    for (int i = 0; i < 6; ++i) {
        world.advanceTime(0.3F);
    }
    const std::size_t borrowed = liveOutsidePools() - before;
    std::map<uint32_t, int> returns;
    BaseObject::setObjectRecycleOrDestroyCallback([&](BaseObject *object, int) { ++returns[object->hashCode]; });
    second->dispose();
    world.advanceTime(0.0F);
    world.advanceTime(0.0F); // its child armature follows one advance later
    BaseObject::setObjectRecycleOrDestroyCallback(nullptr);
    EXPECT_EQ(liveOutsidePools(), before);
    EXPECT_EQ(returns.size(), borrowed);
    for (const auto &entry : returns) {
        EXPECT_EQ(entry.second, 1) << "object " << entry.first;
    }
}

// Data and atlases dropped from the factory stay alive while armatures built from them live.
TEST_F(RigTest, RemovedDataWaitsForItsLastArmature) {
    DragonBonesData *data = factory.getDragonBonesData("rig");
    TextureAtlasData *atlas = factory.getAllTextureAtlasData().at("rig").front();
    EXPECT_EQ(data->users(), 2U) << "the armature and its child";
    factory.clear(true);
    animation->play("slots");
    armature->advanceTime(0.5F);
    EXPECT_FALSE(data->isInPool());
    EXPECT_FALSE(atlas->isInPool());
    EXPECT_EQ(slot("body")._textureData->name, "body_png");
    armature->dispose();
    armature = nullptr;
    world.advanceTime(0.0F);
    EXPECT_FALSE(data->isInPool()) << "the child armature still uses it";
    world.advanceTime(0.0F);
    EXPECT_TRUE(data->isInPool());
    EXPECT_TRUE(atlas->isInPool());
}

TEST_F(RigTest, GotoByFrameAndProgressAndCacheFrameRate) {
    ASSERT_NE(animation->gotoAndStopByFrame("line", 5), nullptr);
    armature->advanceTime(0.2F);
    EXPECT_NEAR(bone("root").animationPose.x, 50, 1e-3F) << "stopped: time does not move";
    EXPECT_FALSE(animation->isPlaying());
    ASSERT_NE(animation->gotoAndPlayByProgress("line", 0.25F), nullptr);
    armature->advanceTime(0.1F);
    EXPECT_NEAR(bone("root").animationPose.x, 35, 1e-3F);
    EXPECT_TRUE(animation->isPlaying());
    EXPECT_EQ(animation->gotoAndPlayByTime("missing"), nullptr);

    armature->setCacheFrameRate(20);
    EXPECT_EQ(armature->getCacheFrameRate(), 20U);
    const auto &cached = factory.getArmatureData("rig")->getAnimation("line")->boneCachedFrameIndices.at("root");
    EXPECT_EQ(cached, std::vector<int>(21, -1)) << "one entry per cached frame of one second, none baked";
    armature->advanceTime(0.1F);
    EXPECT_EQ(armature->_cacheFrameIndex, 9) << "0.45 s at 20 frames per second";
    armature->setCacheFrameRate(0);
}

TEST_F(RigTest, ReplacementAtlasSuppliesDisplayTextures) {
    auto *replacement = BaseObject::borrowObject<testing::PlainAtlas>();
    auto *texture = static_cast<TextureData *>(replacement->createTexture());
    texture->name = "body_png";
    ASSERT_TRUE(replacement->addTexture(texture));
    armature->_replaceTextureAtlasData = replacement;
    int marker = 0;
    armature->setReplacedTexture(&marker);
    EXPECT_EQ(armature->getReplacedTexture(), &marker);
    armature->advanceTime(0.0F);
    EXPECT_EQ(slot("body")._textureData, texture);
    EXPECT_EQ(slot("swap")._textureData->parent, factory.getAllTextureAtlasData().at("rig").front()) << "names it lacks";
    armature->_replaceTextureAtlasData = nullptr;
    armature->setReplacedTexture(nullptr);
    armature->advanceTime(0.0F);
    EXPECT_NE(slot("body")._textureData, texture);
    replacement->returnToPool();
}

TEST(WorldClockTest, MembersAddedRemovedAndNested) {
    WorldClock outer;
    WorldClock inner;
    outer.add(&inner);
    EXPECT_TRUE(outer.contains(&inner));
    EXPECT_EQ(inner.getClock(), &outer);
    inner.timeScale = 0.5F;
    outer.timeScale = 2.0F;
    outer.advanceTime(1.0F);
    EXPECT_FLOAT_EQ(outer.time, 2.0F);
    EXPECT_FLOAT_EQ(inner.time, 1.0F);
    inner.setClock(nullptr);
    EXPECT_FALSE(outer.contains(&inner));
    outer.add(&inner);
    outer.clear();
    EXPECT_EQ(inner.getClock(), nullptr);
}

// A broken animation refuses the whole file and leaves nothing borrowed.
TEST(RuntimeFilesTest, BrokenAnimationsGiveNullData) {
    const std::string head = R"json({"name": "x", "version": "5.5", "armature": [{"name": "a",
      "bone": [{"name": "b"}], "slot": [{"name": "s", "parent": "b"}],
      "skin": [{"slot": [{"name": "s", "display": [{"type": "mesh", "name": "m", "vertices": [0, 0, 1, 0, 0, 1],
        "uvs": [0, 0, 1, 0, 0, 1], "triangles": [0, 1, 2]}]}]}],
      "ik": [{"name": "k", "bone": "b", "target": "b"}],
      "animation": [{"name": "n", "duration": 10, )json";
    const std::string tail = "}]}]}";
    const char *bodies[] = {
        R"("bone": [{"name": "b", "translateFrame": [{"curve": [0, 0, 1, 1, 2]}, {}]}])",
        R"("bone": [{"name": "b", "translateFrame": [{"duration": 40000}]}])",
        R"("ffd": [{"name": "m", "slot": "s", "frame": [{"offset": 5, "vertices": [1, 2]}]}])",
        R"("zOrder": {"frame": [{"zOrder": [0, 1]}]})",
        R"("zOrder": {"frame": [{"zOrder": [0]}]})",
        R"("bone": [{"name": "b", "rotateFrame": [{"rotate": 1e39}]}])",
        R"("frame": [{"actions": [{"name": "a", "ints": ["x"]}]}])",
    };
    testing::TestFactory factory;
    const std::size_t before = liveOutsidePools();
    for (const char *body : bodies) {
        const std::string text = head + body + tail;
        EXPECT_EQ(factory.parseDragonBonesData(text.c_str()), nullptr) << body;
        EXPECT_EQ(liveOutsidePools(), before) << body;
    }
    const std::string longest = head + R"("bone": [{"name": "b"}])" + tail;
    EXPECT_NE(factory.parseDragonBonesData(longest.c_str()), nullptr) << "the base file is sound";
}

// Twelve animations of 3000 key frames hold more frame entries than 16 bits reach: each
// animation counts its offsets from its own bases.
TEST(RuntimeFilesTest, LargeExportsPastSixteenBitsOfFrames) {
    std::string text = R"({"name": "big", "version": "5.5", "frameRate": 10, "armature": [{"name": "a",
      "bone": [{"name": "b"}], "animation": [)";
    for (int a = 0; a < 12; ++a) {
        text += std::string(a != 0 ? "," : "") + R"({"name": "n)" + std::to_string(a) +
                R"(", "duration": 3000, "bone": [{"name": "b", "translateFrame": [)";
        for (int f = 0; f < 3000; ++f) {
            text += std::string(f != 0 ? "," : "") + R"({"tweenEasing": 0, "x": )" + std::to_string(f + a) + "}";
        }
        text += "]}]}";
    }
    text += "]}]}";
    testing::TestFactory factory;
    DragonBonesData *data = factory.parseDragonBonesData(text.c_str());
    ASSERT_NE(data, nullptr);
    EXPECT_GT(data->frameArray.size(), 65535U);
    Armature *armature = factory.buildArmature("a");
    ASSERT_NE(armature, nullptr);
    armature->getAnimation()->gotoAndStopByTime("n11", 100.05F);
    armature->advanceTime(0.0F);
    EXPECT_NEAR(armature->getBone("b")->animationPose.x, 1000.5F + 11, 1e-2F);
    armature->dispose();
}

TEST(RuntimeFilesTest, AnArmatureShowingItselfNestsBoundedly) {
    const std::string text = R"json({"name": "loop", "version": "5.5", "armature": [{"name": "loop",
      "bone": [{"name": "b"}], "slot": [{"name": "s", "parent": "b"}],
      "skin": [{"slot": [{"name": "s", "display": [{"type": "armature", "name": "loop", "path": "loop"}]}]}]}]})json";
    testing::TestFactory factory;
    ASSERT_NE(factory.parseDragonBonesData(text.c_str()), nullptr);
    const std::size_t before = liveOutsidePools();
    Armature *armature = factory.buildArmature("loop");
    ASSERT_NE(armature, nullptr);
    int depth = 0;
    for (Armature *at = armature; at != nullptr; at = at->getSlot("s")->getChildArmature()) {
        ++depth;
    }
    EXPECT_EQ(depth, 16);
    armature->dispose();
    EXPECT_EQ(liveOutsidePools(), before);
    EXPECT_EQ(factory.buildArmature("missing"), nullptr);
}

} // namespace
} // namespace dragonBones
