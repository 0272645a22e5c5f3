// Both readers feed the runtime the same data: armatures built from an export and from its
// .dbbin pose alike, to the bit, at every step of every animation, and send the same events;
// colours come from the int block or, when the file has one, from the colour block.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "layers/dragonbones/AnimatedFixture.h"
#include "layers/dragonbones/Animation.h"
#include "layers/dragonbones/Bone.h"
#include "layers/dragonbones/DbbinWriter.h"
#include "layers/dragonbones/DragonBones.h"
#include "layers/dragonbones/DragonBonesData.h"
#include "layers/dragonbones/PlayFixtures.h"
#include "layers/dragonbones/TestRuntime.h"

namespace dragonBones {
namespace {

// Bone and slot matrices, slot display index, z-order, colour and deform deltas, child
// armatures' poses after their slot.
void appendPose(const Armature &armature, std::vector<float> &out) {
    const auto matrix = [&](const Matrix &m) { out.insert(out.end(), {m.a, m.b, m.c, m.d, m.tx, m.ty}); };
    for (const Bone *bone : armature.getBones()) {
        matrix(bone->globalTransformMatrix);
    }
    for (const Slot *slot : armature.getSlots()) {
        matrix(slot->globalTransformMatrix);
        const ColorTransform &c = slot->_colorTransform;
        out.insert(out.end(), {static_cast<float>(slot->_displayIndex), static_cast<float>(slot->_zOrder),
                               c.alphaMultiplier, c.redMultiplier, c.greenMultiplier, c.blueMultiplier,
                               static_cast<float>(c.alphaOffset), static_cast<float>(c.redOffset),
                               static_cast<float>(c.greenOffset), static_cast<float>(c.blueOffset)});
        if (slot->_deformVertices != nullptr) {
            out.insert(out.end(), slot->_deformVertices->vertices.begin(), slot->_deformVertices->vertices.end());
        }
        if (slot->_childArmature != nullptr) {
            appendPose(*slot->_childArmature, out);
        }
    }
}

// Zeroes (a valid colour, unlike the fixtures') every colour key frame's entries in ints.
void clearColors(std::vector<int16_t> &ints, const DragonBonesData &data) {
    const auto &entries = data.timelineArray;
    for (const auto &[armatureName, armature] : data.armatures) {
        for (const auto &[animationName, animation] : armature->animations) {
            for (const auto &[slotName, timelines] : animation->slotTimelines) {
                for (const TimelineData *timeline : timelines) {
                    if (timeline->type != TimelineType::SlotColor) {
                        continue;
                    }
                    const std::size_t values = animation->frameIntOffset + entries[timeline->offset + TimelineEntry::FrameValueOffset];
                    for (std::size_t key = 0; key < entries[timeline->offset + TimelineEntry::KeyFrameCount]; ++key) {
                        const std::size_t at = static_cast<uint16_t>(data.frameIntArray[values + key]);
                        std::fill(ints.begin() + static_cast<long>(at), ints.begin() + static_cast<long>(at) + 8, int16_t{0});
                    }
                }
            }
        }
    }
}

std::vector<float> poseOf(const Armature &armature) {
    std::vector<float> out;
    appendPose(armature, out);
    return out;
}

TEST(BinaryDataParserPoses, ArmaturesFromJsonAndBinaryPoseAlikeThroughEveryAnimation) {
    const struct {
        const char *name;
        const std::string &json;
    } fixtures[] = {{"rig", testing::kRigJson},
                    {"animated", testing::kAnimatedJson},
                    {"5.0", testing::kOldStyleJson},
                    {"cross-fade", testing::kCrossFadeJson},
                    {"play", testing::kPlayJson}};
    for (const auto &fixture : fixtures) {
      for (const bool colorBlock : {false, true}) {
        for (const float scale : {1.0F, 2.0F}) {
            SCOPED_TRACE(std::string(fixture.name) + " at scale " + std::to_string(scale) +
                         (colorBlock ? " with a colour block" : ""));
            DragonBones world(nullptr);
            testing::TestFactory fromJson(&world);
            testing::TestFactory fromBinary(&world);
            DragonBonesData *unscaled = JSONDataParser().parseDragonBonesData(fixture.json.data(), fixture.json.size());
            ASSERT_NE(unscaled, nullptr);
            testing::DbbinParts parts = testing::toDbbinParts(fixture.json, *unscaled);
            if (colorBlock) {
                parts.colors = parts.ints; // colour key frames then point into the colour block
                clearColors(parts.ints, *unscaled); // and what the int block holds there is not theirs
            }
            const std::vector<char> binary = testing::packDbbin(parts);
            unscaled->returnToPool();
            DragonBonesData *data = fromJson.parseDragonBonesData(fixture.json.data(), fixture.json.size(), "", scale);
            ASSERT_NE(data, nullptr);
            ASSERT_NE(fromBinary.parseDragonBonesData(binary.data(), binary.size(), "", scale), nullptr);
            for (testing::TestFactory *factory : {&fromJson, &fromBinary}) {
                ASSERT_NE(factory->parseTextureAtlasData(testing::kRigAtlasJson.c_str(), nullptr), nullptr);
            }
            for (const std::string &armatureName : data->armatureNames) {
                Armature *a = fromJson.buildArmature(armatureName);
                Armature *b = fromBinary.buildArmature(armatureName);
                ASSERT_TRUE(a != nullptr && b != nullptr) << armatureName;
                fromJson.proxyOf(a)->listenToAll();
                fromBinary.proxyOf(b)->listenToAll();
                for (const std::string &animationName : a->getArmatureData()->animationNames) {
                    SCOPED_TRACE(armatureName + "/" + animationName);
                    a->getAnimation()->play(animationName);
                    b->getAnimation()->play(animationName);
                    for (int step = 0; step < 30; ++step) {
                        a->advanceTime(1.0F / 24.0F);
                        b->advanceTime(1.0F / 24.0F);
                        ASSERT_EQ(poseOf(*a), poseOf(*b)) << "step " << step;
                    }
                }
                world.advanceTime(0.0F); // hands the queued events to the proxies
                EXPECT_EQ(fromJson.proxyOf(a)->events, fromBinary.proxyOf(b)->events);
                EXPECT_FALSE(fromJson.proxyOf(a)->events.empty());
                a->dispose();
                b->dispose();
            }
            world.advanceTime(0.0F);
            world.advanceTime(0.0F);
        }
      }
    }
}

const TimelineData *slotTimeline(const AnimationData &animation, const char *slot, TimelineType type) {
    for (const TimelineData *timeline : *animation.getSlotTimelines(slot)) {
        if (timeline->type == type) {
            return timeline;
        }
    }
    return nullptr;
}

// Records our own reader never writes but exporters do: colour offsets past 32767 (negative as
// 16 bits, read +65536) in a colour block, and a deform keying only some floats of its mesh, the
// others taking the record's unkeyed deltas.
TEST(BinaryDataParserPoses, HighColourOffsetsAndPartlyKeyedDeforms) {
    DragonBonesData *unscaled = JSONDataParser().parseDragonBonesData(testing::kPlayJson.data(), testing::kPlayJson.size());
    ASSERT_NE(unscaled, nullptr);
    testing::DbbinParts parts = testing::toDbbinParts(testing::kPlayJson, *unscaled);
    const AnimationData &wrap = *unscaled->getArmature("a")->getAnimation("wrap");
    const auto &tl = unscaled->timelineArray;

    const std::size_t colorKeys = wrap.frameIntOffset + tl[slotTimeline(wrap, "tint", TimelineType::SlotColor)->offset +
                                                           TimelineEntry::FrameValueOffset];
    parts.colors = std::vector<int16_t>(40000, 0);
    for (std::size_t key = 0; key < 2; ++key) {
        const std::size_t from = static_cast<uint16_t>(parts.frameInts[colorKeys + key]);
        const std::size_t to = 33000 + key * 10;
        std::copy(parts.ints.begin() + static_cast<long>(from), parts.ints.begin() + static_cast<long>(from) + 8,
                  parts.colors->begin() + static_cast<long>(to));
        parts.frameInts[colorKeys + key] = static_cast<int16_t>(static_cast<uint16_t>(to));
    }

    const std::size_t deform = slotTimeline(wrap, "cloth", TimelineType::SlotDeform)->offset;
    const std::size_t record = wrap.frameIntOffset + tl[deform + TimelineEntry::FrameValueCount];
    const std::size_t keyed = parts.frameFloats.size();
    parts.frameFloats.insert(parts.frameFloats.end(), {1, 2, 5, 10, 7, 8, 9, 11}); // key 0, key 1, unkeyed
    parts.timelines[deform + TimelineEntry::FrameValueOffset] = static_cast<uint16_t>(keyed - wrap.frameFloatOffset);
    parts.frameInts[record + DeformEntry::ValueCount] = 2;
    parts.frameInts[record + DeformEntry::ValueOffset] = 2;
    parts.frameInts[record + DeformEntry::FloatOffset] = static_cast<int16_t>(keyed + 4 - wrap.frameFloatOffset);
    unscaled->returnToPool();
    const std::vector<char> binary = testing::packDbbin(parts);

    DragonBones world(nullptr);
    testing::TestFactory factory(&world);
    ASSERT_NE(factory.parseDragonBonesData(binary.data(), binary.size(), "", 1.0F), nullptr);
    Armature *armature = factory.buildArmature("a");
    ASSERT_NE(armature, nullptr);
    armature->getAnimation()->play("wrap");
    armature->advanceTime(0.25F); // frame 2.5, halfway to key frame 1
    const ColorTransform &color = armature->getSlot("tint")->_colorTransform;
    EXPECT_NEAR(color.alphaMultiplier, 0.5F, 1e-5F);
    EXPECT_EQ(color.redOffset, -50);
    EXPECT_EQ(armature->getSlot("cloth")->_deformVertices->vertices, (std::vector<float>{7, 8, 3, 6, 9, 11}));
    armature->dispose();
    world.advanceTime(0.0F);
    world.advanceTime(0.0F);
}

} // namespace
} // namespace dragonBones
