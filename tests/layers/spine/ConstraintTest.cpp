#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "SpineTestSupport.h"
#include "spine/Bone.h"
#include "spine/BoneData.h"
#include "spine/ConstraintData.h"
#include "spine/IkConstraint.h"
#include "spine/MathUtil.h"
#include "spine/PathAttachment.h"
#include "spine/PathConstraint.h"
#include "spine/Skeleton.h"
#include "spine/SkeletonData.h"
#include "spine/Skin.h"
#include "spine/Slot.h"
#include "spine/TransformConstraint.h"

namespace spine::test {
namespace {

using ConstraintTest = SpineTest;

void expectTip(Bone &bone, float x, float y, const char *what) {
    float tipX, tipY;
    bone.localToWorld(bone.getData().getLength(), 0, tipX, tipY);
    EXPECT_NEAR(tipX, x, kTolerance) << what;
    EXPECT_NEAR(tipY, y, kTolerance) << what;
}

float worldAngle(const Bone &bone) { return std::atan2(bone.c, bone.a) * MathUtil::Rad_Deg; }

TEST_F(ConstraintTest, IkChainTipsReachReachableTargets) {
    Loaded loaded("ik.json");
    Skeleton &skeleton = *loaded.skeleton;
    skeleton.updateWorldTransform();
    // Two bones, both bend directions, a one-bone aim with uniform stretch.
    expectTip(*skeleton.findBone("lower"), 60, 40, "reach");
    Bone &stretcher = *skeleton.findBone("stretcher");
    expectTip(stretcher, 50, 150, "one bone, stretched");
    EXPECT_NEAR(stretcher.getWorldScaleY(), stretcher.getWorldScaleX(), kTolerance) << "uniform";

    // The other bend direction puts the elbow on the other side of the line to the target.
    const auto elbowSide = [&]() {
        Bone &upper = *skeleton.findBone("upper");
        float ex, ey;
        upper.localToWorld(upper.getData().getLength(), 0, ex, ey);
        return (60 - upper.worldX) * (ey - upper.worldY) - (40 - upper.worldY) * (ex - upper.worldX);
    };
    const float positive = elbowSide();
    skeleton.findIkConstraint("reach")->setBendDirection(-1);
    skeleton.updateWorldTransform();
    expectTip(*skeleton.findBone("lower"), 60, 40, "reach bent the other way");
    EXPECT_LT(positive * elbowSide(), 0);
}

TEST_F(ConstraintTest, IkHalfMixTurnsHalfWay) {
    Loaded loaded("ik.json");
    Skeleton &skeleton = *loaded.skeleton;
    IkConstraint &half = *skeleton.findIkConstraint("half");
    Bone &upper = *skeleton.findBone("halfUpper");
    Bone &lower = *skeleton.findBone("halfLower");
    const auto posed = [&](float mix) {
        half.setMix(mix);
        skeleton.updateWorldTransform();
        return std::vector<float>{upper.arotation, lower.arotation};
    };
    const std::vector<float> none = posed(0), full = posed(1);
    expectTip(lower, 20, -20, "full mix");
    const std::vector<float> mid = posed(0.5f);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_NEAR(mid[i], (none[i] + full[i]) / 2, kTolerance) << i;
    }
    EXPECT_GT(std::abs(full[0] - none[0]), 1) << "the fixture must make the mix matter";
}

TEST_F(ConstraintTest, IkStretchReachesFarTargetsWithoutStretchPointsAtThem) {
    Loaded loaded("ik.json");
    Skeleton &skeleton = *loaded.skeleton;
    Bone &upper = *skeleton.findBone("longUpper");
    Bone &lower = *skeleton.findBone("longLower");
    // The chain is 40 long from (-60, 0); the target is 70 away, straight up.
    skeleton.updateWorldTransform();
    expectTip(lower, -60, 70, "stretched");
    EXPECT_NEAR(upper.getWorldScaleX(), 70.0f / 40, kTolerance);

    skeleton.findIkConstraint("long")->setStretch(false);
    skeleton.updateWorldTransform();
    expectTip(lower, -60, 40, "straightened towards the target");
    EXPECT_NEAR(upper.getWorldScaleX(), 1, kTolerance);
}

TEST_F(ConstraintTest, TransformOffsetsLandOnTheTargetAtFullMix) {
    Loaded loaded("transform.json");
    Skeleton &skeleton = *loaded.skeleton;
    TransformConstraint &world = *skeleton.findTransformConstraint("absWorld");
    world.setRotateMix(1);
    world.setTranslateMix(1);
    world.setScaleMix(1);
    world.setShearMix(1);
    skeleton.updateWorldTransform();
    Bone &target = *skeleton.findBone("target");
    Bone &bone = *skeleton.findBone("absWorld");
    float x, y;
    target.localToWorld(3, -4, x, y);
    EXPECT_NEAR(bone.worldX, x, kTolerance);
    EXPECT_NEAR(bone.worldY, y, kTolerance);
    EXPECT_NEAR(worldAngle(bone), worldAngle(target) + 15, kTolerance);
    EXPECT_NEAR(bone.getWorldScaleX(), target.getWorldScaleX() + 0.5f, kTolerance);
    EXPECT_NEAR(bone.getWorldScaleY(), target.getWorldScaleY() - 0.25f, kTolerance);
    // The child follows its constrained parent.
    float childX, childY;
    bone.localToWorld(10, 0, childX, childY);
    EXPECT_NEAR(skeleton.findBone("absWorldChild")->worldX, childX, kTolerance);
    EXPECT_NEAR(skeleton.findBone("absWorldChild")->worldY, childY, kTolerance);
}

// The reference runtime divides the mixed scale by the bone's own and adds the shear to the
// bone's local pose, so a pose drifts frame by frame; ours lands on target + offset at full mix
// and leaves the local pose alone.
TEST_F(ConstraintTest, AbsoluteLocalTransformIsStableAndKeepsTheLocalPose) {
    Loaded loaded("transform.json");
    Skeleton &skeleton = *loaded.skeleton;
    TransformConstraint &local = *skeleton.findTransformConstraint("absLocal");
    local.setScaleMix(1);
    local.setShearMix(1);
    Bone &bone = *skeleton.findBone("absLocal");
    Bone &target = *skeleton.findBone("target");
    skeleton.updateWorldTransform();
    const float a = bone.a, b = bone.b, c = bone.c, d = bone.d;
    EXPECT_NEAR(bone.ascaleX, target.ascaleX + 0.3f, kTolerance);
    EXPECT_NEAR(bone.ascaleY, target.ascaleY + 0.2f, kTolerance);
    EXPECT_NEAR(bone.ashearY, target.ashearY + 3, kTolerance);
    for (int frame = 0; frame < 3; ++frame) {
        skeleton.updateWorldTransform();
    }
    EXPECT_EQ(bone.shearY, 0);
    EXPECT_NEAR(bone.a, a, kTolerance);
    EXPECT_NEAR(bone.b, b, kTolerance);
    EXPECT_NEAR(bone.c, c, kTolerance);
    EXPECT_NEAR(bone.d, d, kTolerance);
}

// Offsets come from files and script: a huge one still turns the bone by at most half a turn
// times the mix, and NaN does not reach the integer step.
TEST_F(ConstraintTest, HugeLocalRotationOffsetsTurnLessThanHalfATurn) {
    for (float offset : {1e20f, -3e9f, std::numeric_limits<float>::infinity()}) {
        Loaded loaded("transform.json");
        Skeleton &skeleton = *loaded.skeleton;
        TransformConstraint &constraint = *skeleton.findTransformConstraint("absLocal");
        constraint.getData().setOffsetRotation(offset);
        skeleton.updateWorldTransform();
        const Bone &bone = *skeleton.findBone("absLocal");
        if (std::isfinite(offset)) {
            EXPECT_LE(std::abs(bone.arotation - bone.rotation), 180 * constraint.getRotateMix() + kTolerance) << offset;
        }
    }
}

// The straight line (0, 0)-(100, 0), handles at its thirds, turned 30 degrees with the root; bones 20 long, spacing 2.
TEST_F(ConstraintTest, BonesFollowAStraightPathInEachRotateMode) {
    const float turn = 30 * MathUtil::Deg_Rad, dirX = std::cos(turn), dirY = std::sin(turn);
    // Handles at thirds: the curve runs at constant speed, so position 10 is 10 along it.
    const float start = 10;
    const struct {
        RotateMode mode;
        float gap;   // between one bone's start and the next's
        float scale; // world x scale of each bone
    } cases[] = {
        {RotateMode_Tangent, 22, 1},
        {RotateMode_Chain, 20, 1}, // each bone starts at the previous one's tip
        {RotateMode_ChainScale, 22, 1.1f},
    };
    for (const auto &c : cases) {
        Loaded loaded("path.json");
        Skeleton &skeleton = *loaded.skeleton;
        PathConstraint &straight = *skeleton.findPathConstraint("straight");
        straight.getData().setRotateMode(c.mode);
        straight.setRotateMix(1);
        skeleton.getRootBone()->rotation = 30;
        skeleton.updateWorldTransform();
        const char *names[] = {"a1", "a2", "a3"};
        for (int i = 0; i < 3; ++i) {
            Bone &bone = *skeleton.findBone(names[i]);
            const float along = start + c.gap * static_cast<float>(i);
            EXPECT_NEAR(bone.worldX, along * dirX, 0.01f) << c.mode << " " << names[i];
            EXPECT_NEAR(bone.worldY, along * dirY, 0.01f) << c.mode << " " << names[i];
            EXPECT_NEAR(worldAngle(bone), 30, 0.01f) << c.mode << " " << names[i];
            EXPECT_NEAR(bone.getWorldScaleX(), c.scale, kTolerance) << c.mode << " " << names[i];
        }
    }
}

std::vector<std::string> cacheNames(Skeleton &skeleton) {
    std::vector<std::string> names;
    Vector<Updatable *> &cache = skeleton.getUpdateCacheList();
    for (size_t i = 0; i < cache.size(); ++i) {
        Updatable *item = cache[i];
        if (item->getRTTI().isExactly(Bone::rtti)) {
            names.emplace_back(static_cast<Bone *>(item)->getData().getName().buffer());
        } else if (item->getRTTI().isExactly(IkConstraint::rtti)) {
            names.push_back(std::string("ik:") + static_cast<IkConstraint *>(item)->getData().getName().buffer());
        } else if (item->getRTTI().isExactly(TransformConstraint::rtti)) {
            names.push_back(std::string("transform:") +
                            static_cast<TransformConstraint *>(item)->getData().getName().buffer());
        } else {
            names.push_back(std::string("path:") + static_cast<PathConstraint *>(item)->getData().getName().buffer());
        }
    }
    return names;
}

std::vector<std::string> strings(const rapidjson::Value &list) {
    std::vector<std::string> out;
    for (const auto &item : list.GetArray()) {
        out.emplace_back(item.GetString());
    }
    return out;
}

// Against the reference runtime's order (tools/spine-oracle/make_expected.js).
TEST_F(ConstraintTest, UpdateCacheRunsConstraintsInOrderAfterWhatTheyRead) {
    rapidjson::Document expected;
    expected.Parse(readFixture("expected.json").c_str());
    ASSERT_TRUE(expected.IsObject() && expected.HasMember("updateCache"));
    Loaded loaded("constraints.json");
    Skeleton &skeleton = *loaded.skeleton;
    // Without the skin, its bone and the constraint only it lists stay out.
    EXPECT_EQ(cacheNames(skeleton), strings(expected["updateCache"]["noSkin"]));
    EXPECT_FALSE(skeleton.findIkConstraint("point")->isActive());
    EXPECT_FALSE(skeleton.findBone("rider")->isActive());
    skeleton.setSkin("riding");
    EXPECT_TRUE(skeleton.findIkConstraint("point")->isActive());
    EXPECT_EQ(cacheNames(skeleton), strings(expected["updateCache"]["riding"]));
}

TEST_F(ConstraintTest, UpdateCacheKeepsConstraintsWithSparseOrDuplicateOrders) {
    Loaded loaded("ik.json");
    Skeleton &skeleton = *loaded.skeleton;
    Vector<IkConstraintData *> &data = loaded.data->getIkConstraints();
    data[0]->setOrder(1000);
    data[1]->setOrder(3);
    skeleton.updateCache();
    std::vector<std::string> names = cacheNames(skeleton);
    size_t constraints = 0;
    for (const std::string &name : names) {
        constraints += name.rfind("ik:", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(constraints, data.size());
    size_t last = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        last = names[i].rfind("ik:", 0) == 0 ? i : last;
    }
    EXPECT_EQ(names[last], "ik:reach") << "the highest order runs last";
}

TEST_F(ConstraintTest, SetupPoseRestoresConstraintSettings) {
    Loaded loaded("path.json");
    Skeleton &skeleton = *loaded.skeleton;
    PathConstraint &path = *skeleton.findPathConstraint("spread");
    path.setPosition(7);
    path.setRotateMix(0);
    skeleton.findIkConstraint("x"); // absent: null, not a crash
    EXPECT_EQ(skeleton.findIkConstraint("x"), nullptr);
    skeleton.setToSetupPose();
    EXPECT_FLOAT_EQ(path.getPosition(), 0.1f);
    EXPECT_FLOAT_EQ(path.getRotateMix(), 0.9f);
}

// Values a script or a file can set: too few path lengths or vertices, a huge vertex count,
// constraints over bones of another skeleton.
TEST_F(ConstraintTest, MalformedPathsAndForeignBonesLeaveThePoseAlone) {
    Loaded loaded("path.json");
    Skeleton &skeleton = *loaded.skeleton;
    auto &line = *static_cast<PathAttachment *>(skeleton.findSlot("line")->getAttachment());
    line.getLengths().clear();
    auto &curve = *static_cast<PathAttachment *>(skeleton.findSlot("curve")->getAttachment());
    curve.setWorldVerticesLength(1u << 30);
    auto &loop = *static_cast<PathAttachment *>(skeleton.findSlot("loop")->getAttachment());
    loop.getVertices().setSize(4, 0);
    skeleton.updateWorldTransform();
    const Bone &a1 = *skeleton.findBone("a1");
    EXPECT_EQ(a1.worldX, 0);
    EXPECT_EQ(a1.a, 1);
    for (const char *name : {"b1", "c1", "d1"}) {
        const Bone &bone = *skeleton.findBone(name);
        EXPECT_TRUE(std::isfinite(bone.worldX) && std::isfinite(bone.a)) << name;
    }

    Loaded other("ik.json");
    IkConstraint foreign(*other.data->getIkConstraints()[0], skeleton);
    EXPECT_EQ(foreign.getBones().size(), 0u);
    EXPECT_EQ(foreign.getTarget(), nullptr);
    foreign.apply(); // nothing to move
}

} // namespace
} // namespace spine::test
