#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "layers/dragonbones/DragonBonesData.h"
#include "layers/dragonbones/JSONDataParser.h"
#include "layers/dragonbones/Tween.h"
#include "layers/dragonbones/RuntimeChecks.h"

// The packed timeline records, entry by entry, as a binary reader must fill them too.
namespace dragonBones {
namespace {

using testing::kPi;

const std::string kJson = R"json({"name": "t", "version": "5.5", "frameRate": 10, "armature": [{"name": "a",
  "bone": [{"name": "b"}], "slot": [{"name": "s", "parent": "b"}, {"name": "s2", "parent": "b"}, {"name": "s3", "parent": "b"}],
  "skin": [{"slot": [{"name": "s", "display": [{"type": "mesh", "name": "m", "vertices": [0, 0, 1, 0, 0, 1],
    "uvs": [0, 0, 1, 0, 0, 1], "triangles": [0, 1, 2]}]}]}],
  "ik": [{"name": "k", "bone": "b", "target": "b"}],
  "animation": [
   {"name": "first", "duration": 2, "frame": [{"actions": [{"name": "e"}]}], "bone": [{"name": "b", "translateFrame": [{"x": 9}]}],
    "slot": [{"name": "s", "displayFrame": [{"value": 1}]}], "ik": [{"name": "k", "frame": [{"weight": 0.5}]}]},
   {"name": "n", "duration": 10,
    "frame": [{"duration": 4, "actions": [{"type": 11, "name": "snd"}, {"name": "go", "ints": [3]}]},
              {"duration": 6, "events": [{"name": "late"}], "sound": "bell"}],
    "zOrder": {"frame": [{"duration": 5, "zOrder": [0, 2]}, {"duration": 5}]},
    "bone": [{"name": "b", "scale": 2, "offset": 0.5,
      "translateFrame": [{"duration": 4, "tweenEasing": 0, "x": 1, "y": 2}, {"duration": 6, "x": 3}],
      "rotateFrame": [{"duration": 10, "tweenEasing": 1, "rotate": 170, "clockwise": 0}, {"duration": 0, "rotate": -170}]}],
    "slot": [{"name": "s", "displayFrame": [{"duration": 10, "value": 2, "event": "shown"}],
      "colorFrame": [{"duration": 10, "tweenEasing": -0.5, "color": {"aM": 40, "bO": -20}}]}],
    "ffd": [{"name": "m", "slot": "s", "frame": [{"duration": 10, "offset": 1, "vertices": [5, 6]}]}],
    "ik": [{"name": "k", "frame": [{"duration": 10, "bendPositive": false, "weight": 0.25}]}]}]}]})json";

class TimelineLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        JSONDataParser parser;
        data = parser.parseDragonBonesData(kJson.data(), kJson.size());
        ASSERT_NE(data, nullptr);
        animation = data->getArmature("a")->getAnimation("n");
        ASSERT_NE(animation, nullptr);
    }
    void TearDown() override { data->returnToPool(); }
    // The timeline record: scale, offset, key count, value count, value offset, frame offsets.
    std::vector<int> record(const TimelineData *timeline) const {
        const auto &t = data->timelineArray;
        const unsigned keys = t[timeline->offset + TimelineEntry::KeyFrameCount];
        return {t.begin() + timeline->offset, t.begin() + timeline->offset + TimelineEntry::FrameOffsets + keys};
    }
    // Offsets in a timeline record count from the animation's bases.
    std::vector<int> frame(const TimelineData *timeline, unsigned key, std::size_t entries) const {
        const std::size_t at = animation->frameOffset + data->timelineArray[timeline->offset + TimelineEntry::FrameOffsets + key];
        return {data->frameArray.begin() + static_cast<long>(at), data->frameArray.begin() + static_cast<long>(at + entries)};
    }
    const TimelineData *timeline(const std::vector<TimelineData *> *list, TimelineType type) const {
        for (const TimelineData *t : *list) {
            if (t->type == type) {
                return t;
            }
        }
        return nullptr;
    }
    std::size_t intBase() const { return animation->frameIntOffset; }
    std::size_t floatBase() const { return animation->frameFloatOffset; }
    DragonBonesData *data{nullptr};
    AnimationData *animation{nullptr};
};

TEST_F(TimelineLayoutTest, BoneTimelinesHoldPositionsTweensAndFloatPairs) {
    const TimelineData *translate = timeline(animation->getBoneTimelines("b"), TimelineType::BoneTranslate);
    ASSERT_NE(translate, nullptr);
    EXPECT_EQ(translate->frameIndicesOffset, -1);
    const std::vector<int> head = record(translate);
    ASSERT_EQ(head.size(), 7U);
    EXPECT_EQ(std::vector<int>(head.begin(), head.begin() + 4), (std::vector<int>{200, 50, 2, 2}));
    // Linear and last frames end after their tween type; the next frame's record follows.
    EXPECT_EQ(frame(translate, 0, 3), (std::vector<int>{0, static_cast<int>(TweenType::Line), 4}));
    EXPECT_EQ(frame(translate, 1, 2), (std::vector<int>{4, static_cast<int>(TweenType::None)}));
    ASSERT_GT(animation->frameOffset, 0U);
    ASSERT_GT(animation->frameIntOffset, 0U);
    ASSERT_GT(animation->frameFloatOffset, 0U);
    const float *values = &data->frameFloatArray[floatBase() + static_cast<std::size_t>(head[TimelineEntry::FrameValueOffset])];
    EXPECT_EQ(std::vector<float>(values, values + 4), (std::vector<float>{1, 2, 3, 0}));

    // 170° to -170° the short way: stored unwound as 170° then 190°; quad out at full strength.
    const TimelineData *rotate = timeline(animation->getBoneTimelines("b"), TimelineType::BoneRotate);
    ASSERT_NE(rotate, nullptr);
    const std::vector<int> rotateHead = record(rotate);
    const float *turns = &data->frameFloatArray[floatBase() + static_cast<std::size_t>(rotateHead[TimelineEntry::FrameValueOffset])];
    EXPECT_NEAR(turns[0], 170 * kPi / 180, 1e-5F);
    EXPECT_NEAR(turns[2], 190 * kPi / 180, 1e-5F);
    EXPECT_EQ(frame(rotate, 0, 3), (std::vector<int>{0, static_cast<int>(TweenType::QuadOut), 100}));
}

TEST_F(TimelineLayoutTest, SlotDeformAndIKRecords) {
    const auto *slot = animation->getSlotTimelines("s");
    const TimelineData *display = timeline(slot, TimelineType::SlotDisplay);
    const TimelineData *color = timeline(slot, TimelineType::SlotColor);
    const TimelineData *deform = timeline(slot, TimelineType::SlotDeform);
    ASSERT_TRUE(display && color && deform);
    // A display frame holds its index: [position, index], no values.
    EXPECT_EQ(record(display)[TimelineEntry::FrameValueCount], 0);
    EXPECT_EQ(frame(display, 0, 2), (std::vector<int>{0, 2}));
    const int colorOffset = data->frameIntArray[intBase() + static_cast<std::size_t>(record(color)[TimelineEntry::FrameValueOffset])];
    // Colours live in the integer array, as in a binary export without a colour block.
    EXPECT_TRUE(data->colorArray.empty());
    EXPECT_EQ(std::vector<int>(data->intArray.begin() + colorOffset, data->intArray.begin() + colorOffset + 8),
              (std::vector<int>{40, 100, 100, 100, 0, 0, 0, -20}));
    // The last key frame keeps its tween (toward key frame 0 while the animation loops).
    EXPECT_EQ(frame(color, 0, 3), (std::vector<int>{0, static_cast<int>(TweenType::QuadIn), 50}));

    // Deform: the head's value count names the record [mesh, deformed floats, keyed floats, first
    // keyed, unkeyed floats]; its value offset the keyed floats of key frame 0.
    const std::vector<int> head = record(deform);
    const auto &ints = data->frameIntArray;
    const std::size_t at = intBase() + static_cast<std::size_t>(head[TimelineEntry::FrameValueCount]);
    const auto *mesh = data->getArmature("a")->getMesh("default", "s", "m");
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(std::vector<int>(ints.begin() + static_cast<long>(at), ints.begin() + static_cast<long>(at) + 4),
              (std::vector<int>{static_cast<int>(mesh->vertices.offset), 6, 6, 0}));
    const std::size_t floats = floatBase() + static_cast<std::size_t>(head[TimelineEntry::FrameValueOffset]);
    EXPECT_EQ(ints[at + DeformEntry::FloatOffset], head[TimelineEntry::FrameValueOffset]);
    EXPECT_EQ(std::vector<float>(data->frameFloatArray.begin() + static_cast<long>(floats),
                                 data->frameFloatArray.begin() + static_cast<long>(floats) + 6),
              (std::vector<float>{0, 5, 6, 0, 0, 0}));

    const TimelineData *ik = timeline(animation->getConstraintTimelines("k"), TimelineType::IKConstraint);
    ASSERT_NE(ik, nullptr);
    const auto ikValues = intBase() + static_cast<std::size_t>(record(ik)[TimelineEntry::FrameValueOffset]);
    EXPECT_EQ(std::vector<int>(ints.begin() + static_cast<long>(ikValues), ints.begin() + static_cast<long>(ikValues) + 2),
              (std::vector<int>{0, 25}));
}

// Action frames index the armature's actions, gathered from the animation's frames and every
// timeline's frames by position; z-order frames list per place the setup index of the slot there.
TEST_F(TimelineLayoutTest, ActionAndZOrderFramesCarryTheirValues) {
    const ArmatureData &armature = *data->getArmature("a");
    ASSERT_NE(animation->actionTimeline, nullptr);
    EXPECT_EQ(record(animation->actionTimeline)[TimelineEntry::KeyFrameCount], 2);
    // "first" put its play of "e" at index 0; this animation's own frames come next, then the
    // display frame's event at 0.
    EXPECT_EQ(frame(animation->actionTimeline, 0, 5), (std::vector<int>{0, 3, 1, 2, 5}));
    EXPECT_EQ(frame(animation->actionTimeline, 1, 4), (std::vector<int>{4, 2, 3, 4}));
    ASSERT_EQ(armature.actions.size(), 6U);
    const struct {
        ActionType type;
        const char *name;
    } expected[] = {{ActionType::Play, "e"},    {ActionType::Sound, "snd"}, {ActionType::Play, "go"},
                    {ActionType::Frame, "late"}, {ActionType::Sound, "bell"}, {ActionType::Frame, "shown"}};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(armature.actions[i]->type, expected[i].type) << i;
        EXPECT_EQ(armature.actions[i]->name, expected[i].name) << i;
    }
    EXPECT_EQ(armature.actions[2]->ints, std::vector<int>{3});
    EXPECT_EQ(armature.actions[5]->slot, armature.getSlot("s")) << "a display frame's event names its slot";
    EXPECT_EQ(armature.actions[5]->bone, armature.getBone("b"));
    ASSERT_NE(animation->zOrderTimeline, nullptr);
    // Slot 0 moved 2 places on: slots 1 and 2 come first.
    EXPECT_EQ(frame(animation->zOrderTimeline, 0, 5), (std::vector<int>{0, 3, 1, 2, 0}));
    EXPECT_EQ(frame(animation->zOrderTimeline, 1, 2), (std::vector<int>{5, 0}));
}

// Independent values: CSS "ease" is y(0.5) = 0.8024; two segments meeting at (0.5, 0.5) with
// straight control points give the line. Tween records are read only as far as their type asks.
TEST(TweenTest, CurvesAndEasings) {
    EXPECT_NEAR(sampleCurve({0.25F, 0.1F, 0.25F, 1.0F}, 0.5F), 0.8024F, 1e-3F);
    EXPECT_NEAR(sampleCurve({0.25F, 0.25F, 0.4F, 0.4F, 0.5F, 0.5F, 0.6F, 0.6F, 0.75F, 0.75F}, 0.3F), 0.3F, 1e-3F);
    const struct {
        std::vector<int16_t> tween;
        float progress;
        float expected;
    } cases[] = {
        {{0}, 0.7F, 0.0F},              {{1}, 0.7F, 0.7F},         {{3, 100}, 0.5F, 0.25F},
        {{3, 50}, 0.5F, 0.375F},        {{4, 100}, 0.5F, 0.75F},
        // Quad in-out is 0.5 (1 - cos πp), mixed with the line by the easing.
        {{5, 100}, 0.25F, 0.1464466F},  {{5, 50}, 0.25F, 0.1982233F},
        {{2, 1, 2500}, 0.25F, 0.125F},  {{2, 1, 2500}, 0.75F, 0.625F},
        // A negative count: the samples hold both ends, at x = 0, 1/2, 1.
        {{2, -3, 0, 2500, 10000}, 0.25F, 0.125F}, {{2, -3, 0, 2500, 10000}, 0.75F, 0.625F},
    };
    for (const auto &c : cases) {
        EXPECT_NEAR(tweenProgress(c.tween.data(), c.tween.size(), c.progress), c.expected, 1e-5F)
            << "type " << c.tween[0] << " at " << c.progress;
    }
}

} // namespace
} // namespace dragonBones
