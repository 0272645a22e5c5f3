// Poses of small exports against the poses these files are known to take.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "layers/dragonbones/AnimatedFixture.h"
#include "layers/dragonbones/Animation.h"
#include "layers/dragonbones/AnimationState.h"
#include "layers/dragonbones/Armature.h"
#include "layers/dragonbones/Bone.h"
#include "layers/dragonbones/DragonBones.h"
#include "layers/dragonbones/TestRuntime.h"
#include "layers/dragonbones/RuntimeChecks.h"

namespace dragonBones {
namespace {

using testing::kPi;

void expectMatrix(const Matrix &m, const std::vector<float> &expected, const std::string &what) {
    const float actual[] = {m.a, m.b, m.c, m.d, m.tx, m.ty};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1e-3F) << what << " entry " << i;
    }
}

// One export, built in a factory of its own; the armature goes back at the end.
class Export {
public:
    explicit Export(const std::string &json, const char *armatureName = "a") {
        data = factory.parseDragonBonesData(json.c_str());
        armature = data != nullptr ? factory.buildArmature(armatureName) : nullptr;
    }
    ~Export() {
        if (armature != nullptr) {
            armature->dispose();
        }
        world.advanceTime(0.0F);
        world.advanceTime(0.0F);
    }
    Bone &bone(const char *name) const { return *armature->getBone(name); }
    void poseAtFrame(const char *animationName, unsigned frame) const {
        armature->getAnimation()->gotoAndStopByFrame(animationName, frame);
        armature->advanceTime(0.0F);
    }

    DragonBones world{nullptr};
    testing::TestFactory factory{&world};
    DragonBonesData *data{nullptr};
    Armature *armature{nullptr};
};

// A top-level armature starts still at its setup pose, its own default actions left for when it
// sits in a slot; play() shows nothing until the next advance, which samples at the advanced time.
TEST(ReferencePose, BuildPosesTheSetupAndPlayWaitsForTheNextAdvance) {
    Export file(R"json({"name": "start", "version": "5.5", "frameRate": 24, "armature": [
      {"name": "a", "defaultActions": [{"gotoAndPlay": "move"}], "bone": [{"name": "b"}],
       "animation": [{"name": "move", "duration": 12, "bone": [{"name": "b", "translateFrame": [
         {"duration": 12, "tweenEasing": 0, "x": 50}, {"duration": 0, "x": 100}]}]}]},
      {"name": "holder", "bone": [{"name": "h"}], "slot": [{"name": "s", "parent": "h"}],
       "skin": [{"slot": [{"name": "s", "display": [{"type": "armature", "name": "a", "path": "a"}]}]}]}]})json");
    ASSERT_NE(file.armature, nullptr);
    file.armature->advanceTime(0.5F);
    EXPECT_EQ(file.armature->getAnimation()->getLastAnimationState(), nullptr);
    EXPECT_EQ(file.bone("b").globalTransformMatrix.tx, 0.0F);

    ASSERT_NE(file.armature->getAnimation()->play("move"), nullptr);
    EXPECT_EQ(file.bone("b").globalTransformMatrix.tx, 0.0F);
    file.armature->advanceTime(1.0F / 30.0F);
    EXPECT_NEAR(file.bone("b").globalTransformMatrix.tx, 53.3333F, 1e-3F);

    Armature *holder = file.factory.buildArmature("holder");
    ASSERT_NE(holder, nullptr);
    const Armature *child = holder->getSlot("s")->getChildArmature();
    ASSERT_NE(child, nullptr);
    ASSERT_NE(child->getAnimation()->getLastAnimationState(), nullptr) << "a child armature runs its default actions";
    EXPECT_EQ(child->getAnimation()->getLastAnimationName(), "move");
    // So does one a display swap puts in the slot.
    ASSERT_TRUE(file.factory.replaceSlotDisplay("start", "holder", "s", "a", holder->getSlot("s")));
    const Armature *swapped = holder->getSlot("s")->getChildArmature();
    ASSERT_TRUE(swapped != nullptr && swapped != child);
    EXPECT_EQ(swapped->getAnimation()->getLastAnimationName(), "move");
    holder->dispose();
}

// A play action fired in an advance starts its animation at the end of that advance: the pose
// of the advance is still the firing animation's.
TEST(ReferencePose, PlayActionsOfAnAdvanceRunAfterItsPose) {
    Export file(R"json({"name": "chain", "version": "5.5", "frameRate": 10, "armature": [{"name": "a",
      "bone": [{"name": "b"}], "animation": [
       {"name": "first", "duration": 10, "frame": [{"duration": 10, "actions": [{"gotoAndPlay": "second"}]}],
        "bone": [{"name": "b", "translateFrame": [{"x": 1}]}]},
       {"name": "second", "duration": 10, "bone": [{"name": "b", "translateFrame": [{"x": 2}]}]}]}]})json");
    ASSERT_NE(file.armature, nullptr);
    file.armature->getAnimation()->play("first");
    file.armature->advanceTime(0.1F);
    EXPECT_EQ(file.bone("b").globalTransformMatrix.tx, 1.0F);
    EXPECT_EQ(file.armature->getAnimation()->getLastAnimationName(), "second");
    file.armature->advanceTime(0.1F);
    EXPECT_EQ(file.bone("b").globalTransformMatrix.tx, 2.0F);
}

// A curve is sampled once per frame of its key frame and once more; 20 fixed samples would
// give 0.4075, 1.8676 and 7.5553.
TEST(ReferencePose, CurvesSampleOncePerFrame) {
    Export file(R"json({"name": "curve", "version": "5.5", "frameRate": 24, "armature": [{"name": "a",
      "bone": [{"name": "b"}], "animation": [{"name": "c", "duration": 50, "bone": [{"name": "b", "translateFrame": [
        {"duration": 25, "curve": [0.5, 0, 0.5, 1]}, {"duration": 25, "curve": [0.5, 0, 0.5, 1], "y": 10},
        {"duration": 0}]}]}]}]})json");
    ASSERT_NE(file.armature, nullptr);
    const struct {
        unsigned frame;
        float y;
    } cases[] = {{4, 0.4029F}, {8, 1.8628F}, {16, 7.5637F}};
    for (const auto &c : cases) {
        file.poseAtFrame("c", c.frame);
        EXPECT_NEAR(file.bone("b").globalTransformMatrix.ty, c.y, 2e-4F) << "frame " << c.frame;
    }
}

// Without inherited scale a bone is placed by the whole parent matrix but takes only the
// parent's rotation: the parent's skew does not reach it.
TEST(ReferencePose, InheritScaleOffDropsTheParentsSkewAndScale) {
    Export file(R"json({"name": "inherit", "version": "5.5", "armature": [{"name": "a", "bone": [
      {"name": "p", "transform": {"skX": 30, "skY": 0}},
      {"name": "c", "parent": "p", "inheritScale": false, "transform": {"x": 10}},
      {"name": "q", "transform": {"skX": 30, "skY": 30, "scX": 2, "scY": -1}},
      {"name": "d", "parent": "q", "inheritScale": false, "transform": {"x": 10, "skX": 10, "skY": 10}}]}]})json");
    ASSERT_NE(file.armature, nullptr);
    expectMatrix(file.bone("c").globalTransformMatrix, {1, 0, 0, 1, 10, 0}, "c");
    // Under a reflecting parent turned 30°: rotation 30° + 10° - 2 × 10° = 20°, the y axis flipped.
    const float r = 20.0F * kPi / 180.0F, p = 30.0F * kPi / 180.0F;
    expectMatrix(file.bone("d").globalTransformMatrix,
                 {std::cos(r), std::sin(r), std::sin(r), -std::cos(r), 20 * std::cos(p), 20 * std::sin(p)}, "d");
}

const char *kLegJson = R"json({"name": "leg", "version": "5.5", "armature": [{"name": "a", "bone": [
  {"name": "root", "transform": {"scY": SCALE_Y}},
  {"name": "thigh", "parent": "root", "length": 50},
  {"name": "knee", "parent": "thigh", "length": 40, "transform": {"x": 50}},
  {"name": "calf", "parent": "knee", "length": 40, "transform": {"x": 40}},
  {"name": "aim", "parent": "root", "transform": {"x": 30, "y": 40}},
  {"name": "foot", "parent": "root", "transform": {"x": 60, "y": 20}}],
  "ik": [{"bone": "thigh", "target": "aim"}, {"bone": "calf", "target": "foot", "chain": 1, "bendPositive": false}]}]})json";

std::string legJson(const char *scaleY) {
    std::string text = kLegJson;
    text.replace(text.find("SCALE_Y"), 7, scaleY);
    return text;
}

// Bones update with each constraint's target before its root, and a constraint is solved within
// its root's update, so the knee and calf follow the turned thigh.
TEST(ReferencePose, BonesUpdateTargetsFirstAndChildrenFollowTheirTurnedParent) {
    Export file(legJson("1"));
    ASSERT_NE(file.armature, nullptr);
    std::vector<std::string> order;
    for (const Bone *bone : file.armature->getBones()) {
        order.push_back(bone->getName());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"root", "aim", "foot", "thigh", "knee", "calf"}));
    expectMatrix(file.bone("thigh").globalTransformMatrix, {0.6F, 0.8F, -0.8F, 0.6F, 0, 0}, "thigh");
    expectMatrix(file.bone("knee").globalTransformMatrix, {0.8702F, 0.4928F, -0.4928F, 0.8702F, 30, 40}, "knee");
    expectMatrix(file.bone("calf").globalTransformMatrix, {-0.1202F, -0.9928F, 0.9928F, -0.1202F, 64.8068F, 59.7101F}, "calf");
    file.armature->advanceTime(0.1F);
    expectMatrix(file.bone("calf").globalTransformMatrix, {-0.1202F, -0.9928F, 0.9928F, -0.1202F, 64.8068F, 59.7101F},
                 "calf again");

    // Mirrored by the root: the bend side swaps with it, so the leg is the mirror image.
    Export mirrored(legJson("-1"));
    ASSERT_NE(mirrored.armature, nullptr);
    const Matrix &calf = mirrored.bone("calf").globalTransformMatrix;
    EXPECT_NEAR(calf.tx, 64.8068F, 1e-3F);
    EXPECT_NEAR(calf.ty, -59.7101F, 1e-3F);
    EXPECT_NEAR(mirrored.bone("knee").globalTransformMatrix.ty, -40.0F, 1e-3F);
}

TEST(ReferencePose, KnownVersionsAreRead) {
    const struct {
        const char *version;
        const char *compatible;
        bool read;
    } cases[] = {
        {"4.0", "", true},   {"4.5", "", true},   {"5.0", "", true},   {"5.5", "", true},  {"5.6", "", true},
        {"5.5.0", "", true}, {"6.0", "5.5", true}, {"3.3", "", false}, {"5.1", "", false}, {"5.55", "", false},
        {"", "", false},
    };
    for (const auto &c : cases) {
        const std::string text = std::string(R"({"name": "v", "version": ")") + c.version +
                                 R"(", "compatibleVersion": ")" + c.compatible + R"(", "armature": []})";
        testing::TestFactory factory;
        EXPECT_EQ(factory.parseDragonBonesData(text.c_str()) != nullptr, c.read) << c.version << " / " << c.compatible;
    }
}

// Empty frame lists and timelines of bones, slots, meshes or constraints the armature lacks are
// left out; the rest of the animation is read.
TEST(ReferencePose, EmptyAndOrphanTimelinesAreSkipped) {
    const std::string head = R"json({"name": "x", "version": "5.5", "armature": [{"name": "a",
      "bone": [{"name": "b"}], "slot": [{"name": "s", "parent": "b"}],
      "ik": [{"name": "k", "bone": "b", "target": "b"}],
      "animation": [{"name": "n", "duration": 10, "bone": [BONES{"name": "b", "scaleFrame": [{"x": 2}]}], )json";
    const char *bodies[] = {
        R"("frame": [])",
        R"("zOrder": {"frame": []})",
        R"("slot": [{"name": "ghost", "displayFrame": [{"value": 1}]}, {"name": "s", "colorFrame": []}])",
        R"("ffd": [{"name": "ghost", "slot": "s", "frame": [{}]}])",
        R"("ik": [{"name": "ghost", "frame": [{}]}, {"name": "k", "frame": []}])",
    };
    for (const char *body : bodies) {
        SCOPED_TRACE(body);
        for (const char *bones : {R"({"name": "ghost", "translateFrame": [{"x": 1}]})",
                                  R"({"name": "b", "translateFrame": [], "rotateFrame": []})"}) {
            std::string text = head + body + "}]}]}";
            text.replace(text.find("BONES"), 5, std::string(bones) + ", ");
            testing::TestFactory factory;
            DragonBonesData *data = factory.parseDragonBonesData(text.c_str());
            ASSERT_NE(data, nullptr) << bones;
            const AnimationData *animation = data->getArmature("a")->getAnimation("n");
            EXPECT_EQ(animation->actionTimeline, nullptr);
            EXPECT_EQ(animation->zOrderTimeline, nullptr);
            EXPECT_TRUE(animation->slotTimelines.empty());
            EXPECT_TRUE(animation->constraintTimelines.empty());
            ASSERT_EQ(animation->boneTimelines.size(), 1U);
            EXPECT_EQ(animation->getBoneTimelines("b")->size(), 1U) << "the scale timeline is kept";
        }
    }
}

TEST(ReferencePose, OlderExportsKeyWholeTransformsAndSlotFrames) {
    Export file(testing::kOldStyleJson);
    ASSERT_NE(file.armature, nullptr);
    const auto *timelines = file.data->getArmature("a")->getAnimation("n")->getBoneTimelines("b");
    ASSERT_TRUE(timelines != nullptr && timelines->size() == 1U);
    EXPECT_EQ(timelines->front()->type, TimelineType::BoneAll);
    const Slot &slot = *file.armature->getSlot("s");

    file.poseAtFrame("n", 2); // halfway through the first key frame
    const Transform &pose = file.bone("b").animationPose;
    EXPECT_NEAR(pose.x, 15.0F, 1e-4F);
    EXPECT_NEAR(pose.y, 1.0F, 1e-4F);
    EXPECT_NEAR(pose.scaleX, 1.5F, 1e-4F);
    // Two turns asked: 90° plus a whole turn, half of it 225°.
    EXPECT_NEAR(Transform::normalizeRadian(pose.rotation - 225.0F * kPi / 180.0F), 0.0F, 1e-4F);
    EXPECT_EQ(slot._displayIndex, 1);
    EXPECT_NEAR(slot._colorTransform.alphaMultiplier, 0.5F, 1e-4F);

    file.poseAtFrame("n", 6); // tweenEasing null holds the second key frame
    EXPECT_NEAR(pose.x, 20.0F, 1e-4F);
    EXPECT_NEAR(Transform::normalizeRadian(pose.rotation - kPi / 2), 0.0F, 1e-4F);
    EXPECT_NEAR(pose.skew, 0.0F, 1e-4F);
    EXPECT_EQ(slot._displayIndex, 2);
    EXPECT_NEAR(slot._colorTransform.alphaMultiplier, 1.0F, 1e-4F);
    file.poseAtFrame("n", 6); // the slot shows the mesh from the first pose on: its deform follows
    ASSERT_NE(slot._deformVertices, nullptr);
    const std::vector<float> deform{0, 0, 0.8F, 0.8F, 0, 0};
    for (std::size_t i = 0; i < deform.size(); ++i) {
        EXPECT_NEAR(slot._deformVertices->vertices.at(i), deform[i], 1e-5F) << "deform " << i;
    }

    file.poseAtFrame("n", 9); // the last key frame holds: rotation 10°, skew 30°
    EXPECT_NEAR(pose.x, 0.0F, 1e-4F);
    EXPECT_NEAR(pose.skew, 30.0F * kPi / 180.0F, 1e-4F);
}

} // namespace
} // namespace dragonBones
