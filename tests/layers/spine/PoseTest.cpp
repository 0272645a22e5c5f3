#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "SpineTestSupport.h"
#include "spine/Bone.h"
#include "spine/BoneData.h"
#include "spine/BoundingBoxAttachment.h"
#include "spine/MeshAttachment.h"
#include "spine/PointAttachment.h"
#include "spine/RegionAttachment.h"
#include "spine/Skeleton.h"
#include "spine/SkeletonBounds.h"
#include "spine/SkeletonData.h"
#include "spine/SkeletonJson.h"
#include "spine/Skin.h"
#include "spine/Slot.h"
#include "spine/SlotData.h"

namespace spine::test {
namespace {

using PoseTest = SpineTest;

void expectNear(const rapidjson::Value &expected, const float *actual, size_t count, const std::string &what) {
    expectNearList(expected, actual, count, kTolerance, what);
}

// Our pose against the published runtime's, case by case (tools/spine-oracle/make_expected.js).
void comparePose(Skeleton &skeleton, const rapidjson::Value &expected, const std::string &name) {
    const auto &bones = expected["bones"];
    ASSERT_EQ(bones.Size(), skeleton.getBones().size()) << name;
    for (rapidjson::SizeType i = 0; i < bones.Size(); ++i) {
        Bone &bone = *skeleton.getBones()[i];
        const std::string what = name + " bone " + bone.getData().getName().buffer();
        EXPECT_EQ(bone.isActive(), bones[i]["active"].GetBool()) << what;
        const float m[6] = {bone.a, bone.b, bone.c, bone.d, bone.worldX, bone.worldY};
        expectNear(bones[i]["m"], m, 6, what);
    }
    const auto &slots = expected["slots"];
    ASSERT_EQ(slots.Size(), skeleton.getDrawOrder().size()) << name;
    Vector<float> world;
    for (rapidjson::SizeType i = 0; i < slots.Size(); ++i) {
        Slot &slot = *skeleton.getDrawOrder()[i];
        const std::string what = name + " slot " + slot.getData().getName().buffer();
        EXPECT_STREQ(slot.getData().getName().buffer(), slots[i]["name"].GetString()) << what;
        Attachment *attachment = slot.getAttachment();
        if (slots[i]["attachment"].IsNull()) {
            EXPECT_EQ(attachment, nullptr) << what;
            continue;
        }
        ASSERT_NE(attachment, nullptr) << what;
        EXPECT_STREQ(attachment->getName().buffer(), slots[i]["attachment"].GetString()) << what;
        const auto &vertices = slots[i]["vertices"];
        if (vertices.Size() == 0) {
            continue; // the bone is inactive
        }
        if (attachment->getRTTI().isExactly(RegionAttachment::rtti) && slots[i].HasMember("uvs")) {
            expectNear(slots[i]["uvs"], static_cast<RegionAttachment *>(attachment)->getUVs().buffer(), 8,
                       what + " uvs");
        }
        slotWorldVertices(slot, world);
        expectNear(vertices, world.buffer(), world.size(), what);
    }
    float bounds[4];
    skeleton.getBounds(bounds[0], bounds[1], bounds[2], bounds[3], world);
    expectNear(expected["bounds"], bounds, 4, name + " bounds");
}

rapidjson::Document expectedPoses() {
    rapidjson::Document doc;
    doc.Parse(readFixture("expected.json").c_str());
    return doc;
}

TEST_F(PoseTest, MatchesTheReferenceRuntime) {
    const rapidjson::Document doc = expectedPoses();
    ASSERT_TRUE(doc.IsObject());
    for (const auto &c : doc["cases"].GetArray()) {
        const std::string name = c["name"].GetString();
        Loaded loaded(c["file"].GetString(), c.HasMember("readScale") ? c["readScale"].GetFloat() : 1.0f);
        ASSERT_NE(loaded.skeleton, nullptr) << name;
        Skeleton &skeleton = *loaded.skeleton;
        Bone::setYDown(c.HasMember("yDown") && c["yDown"].GetBool());
        skeleton.setX(c.HasMember("x") ? c["x"].GetFloat() : 0);
        skeleton.setY(c.HasMember("y") ? c["y"].GetFloat() : 0);
        skeleton.setScaleX(c.HasMember("scaleX") ? c["scaleX"].GetFloat() : 1);
        skeleton.setScaleY(c.HasMember("scaleY") ? c["scaleY"].GetFloat() : 1);
        for (const auto &skin : c["skins"].GetArray()) {
            skeleton.setSkin(String(skin.GetString()));
        }
        if (c.HasMember("setupPose")) {
            skeleton.setSlotsToSetupPose();
        }
        if (c.HasMember("moves")) {
            for (const auto &move : c["moves"].GetArray()) {
                Bone *bone = skeleton.findBone(String(move[0].GetString()));
                ASSERT_NE(bone, nullptr) << name;
                bone->x = move[1].GetFloat();
                bone->y = move[2].GetFloat();
            }
        }
        skeleton.updateWorldTransform();
        comparePose(skeleton, c["expected"], name);
        Bone::setYDown(false);
    }
}

// A child under a parent turned 90 degrees and scaled (2, -1), one case per inherit mode,
// worked by hand: the parent's matrix is P = [0 1; 2 0] (x axis (0, 2), y axis (1, 0)).
TEST_F(PoseTest, InheritModesAgainstHandWorkedMatrices) {
    const struct {
        TransformMode mode;
        float a, b, c, d;
    } cases[] = {
        // P * R(30), R(30) = [c -s; s c].
        {TransformMode_Normal, 0.5f, 0.8660254f, 1.7320508f, -1.0f},
        // R(30) alone.
        {TransformMode_OnlyTranslation, 0.8660254f, -0.5f, 0.5f, 0.8660254f},
        // The parent's axis lengths without its rotation or reflection: its x length 2 lies
        // along world y, so diag(1, 2) * R(30).
        {TransformMode_NoRotationOrReflection, 0.8660254f, -0.5f, 1.0f, 1.7320508f},
        // x axis: the direction of P * (cos 30, sin 30) = (0.5, 1.732) / |..| = (1, 2 sqrt 3) / sqrt 13;
        // y axis: that turned by 90 degrees, negated because P reflects.
        {TransformMode_NoScale, 0.2773501f, 0.9607689f, 0.9607689f, -0.2773501f},
        // The same without the reflection.
        {TransformMode_NoScaleOrReflection, 0.2773501f, -0.9607689f, 0.9607689f, 0.2773501f},
    };
    for (const auto &c : cases) {
        SkeletonData data;
        auto *root = new BoneData(0, "root");
        auto *parent = new BoneData(1, "parent", root);
        parent->setRotation(90);
        parent->setScaleX(2);
        parent->setScaleY(-1);
        auto *child = new BoneData(2, "child", parent);
        child->setRotation(30);
        child->setX(3);
        child->setTransformMode(c.mode);
        data.getBones().add(root);
        data.getBones().add(parent);
        data.getBones().add(child);
        Skeleton skeleton(&data);
        skeleton.updateWorldTransform();
        const Bone &bone = *skeleton.getBones()[2];
        EXPECT_NEAR(bone.a, c.a, kTolerance) << c.mode;
        EXPECT_NEAR(bone.b, c.b, kTolerance) << c.mode;
        EXPECT_NEAR(bone.c, c.c, kTolerance) << c.mode;
        EXPECT_NEAR(bone.d, c.d, kTolerance) << c.mode;
        // The position always goes through the full parent matrix: P * (3, 0) = (0, 6).
        EXPECT_NEAR(bone.worldX, 0, kTolerance);
        EXPECT_NEAR(bone.worldY, 6, kTolerance);
    }
}

TEST_F(PoseTest, LocalAndWorldConversionsInvertEachOther) {
    Loaded loaded("inherit.json");
    Skeleton &skeleton = *loaded.skeleton;
    skeleton.setScaleX(1.5f);
    skeleton.updateWorldTransform();
    Bone &bone = *skeleton.findBone("s-normal");
    float wx, wy, lx, ly;
    bone.localToWorld(3, -4, wx, wy);
    bone.worldToLocal(wx, wy, lx, ly);
    EXPECT_NEAR(lx, 3, kTolerance);
    EXPECT_NEAR(ly, -4, kTolerance);
    EXPECT_NEAR(bone.worldToLocalRotation(bone.localToWorldRotation(33)), 33, kTolerance);
    // Writing a local field changes nothing in the world until the next update.
    const float before = bone.worldX;
    bone.x += 10;
    EXPECT_EQ(bone.worldX, before);
    const float oldWorldRotation = bone.getWorldRotationX();
    bone.rotateWorld(20);
    EXPECT_NEAR(std::remainder(bone.getWorldRotationX() - oldWorldRotation - 20, 360.0f), 0, kTolerance);
    EXPECT_FALSE(bone.appliedValid);
    EXPECT_EQ(skeleton.getRootBone(), skeleton.getBones()[0]);
    EXPECT_EQ(skeleton.findBone("nothing"), nullptr);
    EXPECT_EQ(skeleton.findSlotIndex("c"), 2);
}

TEST_F(PoseTest, SkinsSwitchAttachmentsAndActivateTheirBones) {
    Loaded loaded("attachments.json");
    Skeleton &skeleton = *loaded.skeleton;
    Slot &hat = *skeleton.findSlot("hat");
    Slot &hand = *skeleton.findSlot("hand");
    EXPECT_EQ(hat.getAttachment(), nullptr); // only the skins have a hat
    EXPECT_FALSE(skeleton.findBone("hat")->isActive());

    skeleton.setSkin(String("missing")); // refused: nothing changes
    EXPECT_EQ(skeleton.getSkin(), nullptr);

    skeleton.setSkin(String("red"));
    EXPECT_STREQ(hat.getAttachment()->getName().buffer(), "hat-red");
    EXPECT_TRUE(skeleton.findBone("feather")->isActive());
    Attachment *redHand = hand.getAttachment();
    EXPECT_EQ(redHand, loaded.data->findSkin("red")->getAttachment(3, "hand"));

    skeleton.setSkin(loaded.data->findSkin("blue"));
    EXPECT_EQ(hat.getAttachment(), loaded.data->findSkin("blue")->getAttachment(8, "hat"));
    EXPECT_EQ(hand.getAttachment(), redHand); // blue has no hand: the red one stays
    EXPECT_FALSE(skeleton.findBone("feather")->isActive());
    EXPECT_TRUE(skeleton.findBone("hat")->isActive());

    // Lookups fall back to the default skin.
    EXPECT_EQ(skeleton.getAttachment("hitbox", "hitbox"), loaded.data->getDefaultSkin()->getAttachment(4, "hitbox"));
    EXPECT_EQ(skeleton.getAttachment("hitbox", "none"), nullptr);
    EXPECT_EQ(skeleton.getAttachment(-1, "hitbox"), nullptr);
    EXPECT_EQ(skeleton.getAttachment(99, "hitbox"), nullptr);
    skeleton.setAttachment("hat", "");
    EXPECT_EQ(hat.getAttachment(), nullptr);
    skeleton.setAttachment("hat", "hat");
    EXPECT_NE(hat.getAttachment(), nullptr);
    skeleton.setAttachment("hat", "unknown"); // refused
    EXPECT_NE(hat.getAttachment(), nullptr);
    skeleton.setSkin(static_cast<Skin *>(nullptr));
    EXPECT_FALSE(skeleton.findBone("hat")->isActive());
}

TEST_F(PoseTest, SlotSetupPoseAndDeformFollowTheAttachment) {
    Loaded loaded("attachments.json");
    Skeleton &skeleton = *loaded.skeleton;
    Slot &body = *skeleton.findSlot("body");
    EXPECT_TRUE(body.hasDarkColor());
    body.getColor().set(0, 0, 0, 0);
    Slot &cape = *skeleton.findSlot("cape");
    cape.getDeform().setSize(10, 1.0f);
    skeleton.setTime(5);
    // Same deform source (a linked mesh of the same parent): the deform stays.
    skeleton.setSkin(String("red"));
    EXPECT_EQ(cape.getDeform().size(), 10u);
    EXPECT_NEAR(cape.getAttachmentTime(), 0, kTolerance);
    skeleton.setTime(7);
    EXPECT_NEAR(cape.getAttachmentTime(), 2, kTolerance);
    // Its own deform source: cleared.
    skeleton.setSkin(String("blue"));
    EXPECT_EQ(cape.getDeform().size(), 0u);

    skeleton.setSlotsToSetupPose();
    EXPECT_FLOAT_EQ(body.getColor().r, 1);
    EXPECT_STREQ(cape.getAttachment()->getName().buffer(), "cape");
}

TEST_F(PoseTest, DeformReplacesUnweightedAndOffsetsWeightedVertices) {
    Loaded loaded("attachments.json");
    Skeleton &skeleton = *loaded.skeleton;
    skeleton.updateWorldTransform();
    Slot &cape = *skeleton.findSlot("cape");
    auto *mesh = static_cast<MeshAttachment *>(cape.getAttachment());
    Vector<float> before, after;
    mesh->computeWorldVertices(cape, before);
    cape.getDeform().clearAndAddAll(mesh->getVertices());
    cape.getDeform()[0] += 1;
    mesh->computeWorldVertices(cape, after);
    const Bone &bone = cape.getBone();
    EXPECT_NEAR(after[0] - before[0], bone.a, kTolerance);
    EXPECT_NEAR(after[1] - before[1], bone.c, kTolerance);
    EXPECT_NEAR(after[2], before[2], kTolerance);

    Slot &arm = *skeleton.findSlot("arm");
    auto *weighted = static_cast<MeshAttachment *>(arm.getAttachment());
    weighted->computeWorldVertices(arm, before);
    arm.getDeform().setSize(12, 0); // one x, y per bone entry
    arm.getDeform()[2] = 1;          // second vertex, first entry (bone "arm", weight 0.6)
    weighted->computeWorldVertices(arm, after);
    const Bone &armBone = *skeleton.findBone("arm");
    EXPECT_NEAR(after[2] - before[2], 0.6f * armBone.a, kTolerance);
    EXPECT_NEAR(after[0], before[0], kTolerance);
    // A deform shorter than the entries it should offset ends the output instead of reading past it.
    arm.getDeform().setSize(3, 0);
    Vector<float> partial;
    partial.setSize(8, -7);
    weighted->computeWorldVertices(arm, 0, 8, partial.buffer(), 0);
    EXPECT_NE(partial[0], -7);
    EXPECT_EQ(partial[2], -7);
}

TEST_F(PoseTest, BoundsCollectBoundingBoxesOfActiveBones) {
    Loaded loaded("attachments.json");
    Skeleton &skeleton = *loaded.skeleton;
    skeleton.setX(100);
    skeleton.updateWorldTransform();
    SkeletonBounds bounds;
    bounds.update(skeleton, true);
    ASSERT_EQ(bounds.getBoundingBoxes().size(), 1u);
    BoundingBoxAttachment *box = bounds.getBoundingBoxes()[0];
    Polygon *polygon = bounds.getPolygon(box);
    ASSERT_NE(polygon, nullptr);
    EXPECT_EQ(polygon->_count, 8);
    Vector<float> world;
    box->computeWorldVertices(*skeleton.findSlot("hitbox"), world);
    float minX = world[0], maxX = world[0];
    for (size_t i = 0; i < world.size(); i += 2) {
        minX = std::min(minX, world[i]);
        maxX = std::max(maxX, world[i]);
    }
    EXPECT_NEAR(bounds.getMinX(), minX, kTolerance);
    EXPECT_NEAR(bounds.getWidth(), maxX - minX, kTolerance);
    const float midX = (bounds.getMinX() + bounds.getMaxX()) / 2, midY = (bounds.getMinY() + bounds.getMaxY()) / 2;
    EXPECT_TRUE(bounds.aabbcontainsPoint(midX, midY));
    EXPECT_FALSE(bounds.aabbcontainsPoint(bounds.getMaxX() + 1, midY));
    EXPECT_TRUE(bounds.aabbintersectsSegment(bounds.getMinX() - 5, midY, bounds.getMaxX() + 5, midY));
    EXPECT_FALSE(bounds.aabbintersectsSegment(bounds.getMinX() - 5, bounds.getMaxY() + 1, bounds.getMaxX() + 5,
                                              bounds.getMaxY() + 2));
    EXPECT_TRUE(bounds.aabbIntersectsSkeleton(bounds));

    // A bounding box on an inactive bone is left out; a script-set length cannot overrun.
    box->setWorldVerticesLength(1u << 30);
    skeleton.findSlot("hitbox")->getBone().setActive(false);
    bounds.update(skeleton, true);
    EXPECT_EQ(bounds.getBoundingBoxes().size(), 0u);
    EXPECT_EQ(bounds.getPolygon(box), nullptr);
    skeleton.findSlot("hitbox")->getBone().setActive(true);
    bounds.update(skeleton, false);
    EXPECT_EQ(bounds.getPolygon(box)->_count, 8);
    EXPECT_TRUE(bounds.aabbcontainsPoint(1e30f, -1e30f));
}

TEST_F(PoseTest, AttachmentsLiveWhileASkinOrSlotHoldsThem) {
    Loaded loaded("attachments.json");
    Skeleton &skeleton = *loaded.skeleton;
    Skin &skin = *loaded.data->getDefaultSkin();
    Slot &hand = *skeleton.findSlot("hand");
    Attachment *attachment = hand.getAttachment();
    EXPECT_EQ(attachment->getRefCount(), 2); // the skin's entry and the slot
    skin.removeAttachment(3, "hand");
    EXPECT_EQ(attachment->getRefCount(), 1);
    EXPECT_STREQ(hand.getAttachment()->getName().buffer(), "hand"); // still alive through the slot
    hand.setAttachment(nullptr);                                      // last holder: freed

    // A copy belongs to its first holder; copySkin makes linked meshes of meshes.
    Skin copy("copy");
    copy.copySkin(&skin);
    auto *capeCopy = static_cast<MeshAttachment *>(copy.getAttachment(1, "cape"));
    ASSERT_NE(capeCopy, nullptr);
    EXPECT_EQ(capeCopy->getParentMesh(), skin.getAttachment(1, "cape"));
    EXPECT_NE(copy.getAttachment(4, "hitbox"), skin.getAttachment(4, "hitbox"));
    Skin shared("shared");
    shared.addSkin(&skin);
    EXPECT_EQ(shared.getAttachment(4, "hitbox"), skin.getAttachment(4, "hitbox"));
    shared.setAttachment(Skin::MaxSlotIndex + 1, "huge", copy.getAttachment(4, "hitbox")); // refused
    size_t entries = 0;
    for (auto it = shared.getAttachments(); it.hasNext(); it.next()) {
        ++entries;
    }
    EXPECT_EQ(entries, 7u);
    Vector<String> names;
    shared.findNamesForSlot(1, names);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_STREQ(names[0].buffer(), "cape");
}

// A slot's attachments are found by name however many it holds, also once some of them were
// replaced or removed and others added after.
TEST_F(PoseTest, ManyAttachmentsOfOneSlotAreFoundByName) {
    Skin skin("many");
    const auto name = [](int i) { return "a" + std::to_string(i); };
    std::vector<Attachment *> expected;
    for (int i = 0; i < 100; ++i) {
        expected.push_back(new RegionAttachment(name(i).c_str()));
        skin.setAttachment(2, name(i).c_str(), expected.back());
    }
    expected[50] = new RegionAttachment("replacement");
    skin.setAttachment(2, name(50).c_str(), expected[50]);
    for (int i = 10; i < 20; ++i) {
        skin.removeAttachment(2, name(i).c_str());
        expected[static_cast<size_t>(i)] = nullptr;
    }
    for (int i = 100; i < 110; ++i) {
        expected.push_back(new RegionAttachment(name(i).c_str()));
        skin.setAttachment(2, name(i).c_str(), expected.back());
    }
    for (int i = 0; i < 110; ++i) {
        EXPECT_EQ(skin.getAttachment(2, name(i).c_str()), expected[static_cast<size_t>(i)]) << name(i);
        EXPECT_EQ(skin.getAttachment(1, name(i).c_str()), nullptr) << name(i);
    }
    Vector<String> names;
    skin.findNamesForSlot(2, names);
    EXPECT_EQ(names.size(), 100u);
    skin.findNamesForSlot(3, names);
    EXPECT_EQ(names.size(), 100u);
}

TEST_F(PoseTest, RegionCornersFollowTheRegionWhitespace) {
    RegionAttachment region("r");
    region.setWidth(60);
    region.setHeight(50);
    region.setRegionWidth(50);
    region.setRegionHeight(40);
    region.setRegionOriginalWidth(60);
    region.setRegionOriginalHeight(50);
    region.setRegionOffsetX(4);
    region.setRegionOffsetY(6);
    region.updateOffset();
    // One pixel per unit: the stripped image spans x -26..24 and y -19..21 around the centre.
    const float expected[8] = {-26, -19, -26, 21, 24, 21, 24, -19};
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(region.getOffset()[static_cast<size_t>(i)], expected[i], kTolerance) << i;
    }
    region.setUVs(0.25f, 0.5f, 0.75f, 1, false);
    EXPECT_EQ(region.getUVs()[0], 0.25f); // bottom-left: (u, v2)
    EXPECT_EQ(region.getUVs()[1], 1);
    EXPECT_EQ(region.getUVs()[4], 0.75f); // top-right: (u2, v)
    EXPECT_EQ(region.getUVs()[5], 0.5f);
    // Turned by 90 degrees in its page, against the reference runtime's corners for the same
    // four page coordinates.
    rapidjson::Document doc = expectedPoses();
    const rapidjson::Value &turned = doc["rotatedRegion"];
    ASSERT_EQ(turned["degrees"].GetInt(), 90);
    const rapidjson::Value &uv = turned["uv"];
    region.setUVs(uv[0].GetFloat(), uv[1].GetFloat(), uv[2].GetFloat(), uv[3].GetFloat(), true);
    expectNear(turned["uvs"], region.getUVs().buffer(), 8, "rotated uvs");
    region.setRegionOriginalWidth(0); // no size: no division by zero
    region.updateOffset();
    EXPECT_FALSE(std::isnan(region.getOffset()[0]));
}

} // namespace
} // namespace spine::test
