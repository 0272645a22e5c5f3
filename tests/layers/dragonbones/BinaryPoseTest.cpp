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
    } fixtures[] = {{"rig", testing::kRigJson}, {"animated", testing::kAnimatedJson}, {"5.0", testing::kOldStyleJson}};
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

} // namespace
} // namespace dragonBones
