#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <rapidjson/document.h>

#include "SpineTestSupport.h"
#include "spine/BoneData.h"
#include "spine/BoundingBoxAttachment.h"
#include "spine/ClippingAttachment.h"
#include "spine/ConstraintData.h"
#include "spine/EventData.h"
#include "spine/MeshAttachment.h"
#include "spine/PathAttachment.h"
#include "spine/PointAttachment.h"
#include "spine/RegionAttachment.h"
#include "spine/SkeletonData.h"
#include "spine/SkeletonJson.h"
#include "spine/Skin.h"
#include "spine/SlotData.h"

namespace spine::test {
namespace {

using SkeletonJsonTest = SpineTest;

DataPtr readJson(const std::string &text, float scale = 1, String *error = nullptr) {
    FixtureLoader loader;
    SkeletonJson json(&loader);
    json.setScale(scale);
    DataPtr data(json.readSkeletonData(text.data(), text.size()));
    if (error != nullptr) {
        *error = json.getError();
    }
    return data;
}

template <typename T>
double number(T value) {
    return static_cast<double>(value);
}

// Against what the reference runtime fills in for the same file (tools/spine-oracle); where it
// leaves a value undefined (region size, event volume and balance) our value is listed by hand.
TEST_F(SkeletonJsonTest, OmittedKeysTakeTheDefaults) {
    DataPtr data = readJson(readFixture("defaults.json"));
    ASSERT_NE(data, nullptr);
    rapidjson::Document doc;
    doc.Parse(readFixture("expected.json").c_str());
    ASSERT_TRUE(doc.HasMember("defaults"));
    const rapidjson::Value &expected = doc["defaults"];

    const BoneData &bone = *data->getBones()[0];
    SlotData &slot = *data->getSlots()[0];
    const IkConstraintData &ik = *data->getIkConstraints()[0];
    const TransformConstraintData &t = *data->getTransformConstraints()[0];
    const PathConstraintData &p = *data->getPathConstraints()[0];
    Skin *skin = data->getDefaultSkin();
    ASSERT_NE(skin, nullptr);
    auto *region = static_cast<RegionAttachment *>(skin->getAttachment(0, "r"));
    auto *path = static_cast<PathAttachment *>(skin->getAttachment(0, "pt"));
    ASSERT_NE(region, nullptr);
    ASSERT_NE(path, nullptr);
    const EventData &e = *data->getEvents()[0];
    const struct {
        const char *key;
        double ours;
    } numbers[] = {
        {"fps", number(data->getFps())},
        {"boneScaleX", number(bone.getScaleX())},
        {"boneScaleY", number(bone.getScaleY())},
        {"boneTransform", number(bone.getTransformMode())},
        {"slotAlpha", number(slot.getColor().a)},
        {"slotBlend", number(slot.getBlendMode())},
        {"ikMix", number(ik.getMix())},
        {"ikBend", number(ik.getBendDirection())},
        {"ikSoftness", number(ik.getSoftness())},
        {"ikCompress", number(ik.getCompress())},
        {"transformRotateMix", number(t.getRotateMix())},
        {"transformTranslateMix", number(t.getTranslateMix())},
        {"transformScaleMix", number(t.getScaleMix())},
        {"transformShearMix", number(t.getShearMix())},
        {"transformLocal", number(t.isLocal())},
        {"transformRelative", number(t.isRelative())},
        {"pathPositionMode", number(p.getPositionMode())},
        {"pathSpacingMode", number(p.getSpacingMode())},
        {"pathRotateMode", number(p.getRotateMode())},
        {"pathRotateMix", number(p.getRotateMix())},
        {"pathTranslateMix", number(p.getTranslateMix())},
        {"regionScaleX", number(region->getScaleX())},
        {"pathConstantSpeed", number(path->isConstantSpeed())},
        {"pathClosed", number(path->isClosed())},
        {"eventInt", number(e.getIntValue())},
        {"eventFloat", number(e.getFloatValue())},
    };
    for (const auto &n : numbers) {
        ASSERT_TRUE(expected.HasMember(n.key)) << n.key;
        const rapidjson::Value &v = expected[n.key];
        EXPECT_EQ(n.ours, v.IsBool() ? (v.GetBool() ? 1.0 : 0.0) : v.GetDouble()) << n.key;
    }
    EXPECT_STREQ(e.getStringValue().buffer(), expected["eventString"].GetString());
    EXPECT_FALSE(slot.hasDarkColor());
    EXPECT_TRUE(slot.getAttachmentName().isNull());
    EXPECT_EQ(bone.getParent(), nullptr);
    EXPECT_FALSE(bone.isSkinRequired());
    EXPECT_TRUE(e.getAudioPath().isNull());
    EXPECT_STREQ(region->getPath().buffer(), "r");
    // Left undefined by the reference: a region is 32 units square, an event plays at full volume.
    EXPECT_EQ(region->getWidth(), 32);
    EXPECT_EQ(region->getHeight(), 32);
    EXPECT_EQ(e.getVolume(), 1);
    EXPECT_EQ(e.getBalance(), 0);
}

TEST_F(SkeletonJsonTest, ReadsEveryFieldOfTheAttachmentFixture) {
    DataPtr data = readJson(readFixture("attachments.json"), 2);
    ASSERT_NE(data, nullptr);
    EXPECT_STREQ(data->getHash().buffer(), "attachments");
    EXPECT_STREQ(data->getVersion().buffer(), "3.8.99");
    EXPECT_STREQ(data->getImagesPath().buffer(), "./images/");
    EXPECT_EQ(data->getFps(), 24);
    EXPECT_EQ(data->findBoneIndex("hand"), 3);
    EXPECT_EQ(data->findBoneIndex("nothing"), -1);
    EXPECT_EQ(data->findSlot("nothing"), nullptr);
    EXPECT_EQ(data->findSkin("red"), data->getSkins()[1]);

    const BoneData &body = *data->findBone("body");
    EXPECT_FLOAT_EQ(body.getLength(), 80); // scaled
    EXPECT_FLOAT_EQ(body.getY(), 40);
    EXPECT_FLOAT_EQ(body.getScaleX(), 1.1f); // scales are not
    EXPECT_TRUE(data->findBone("hat")->isSkinRequired());

    SlotData &bodySlot = *data->findSlot("body");
    EXPECT_FLOAT_EQ(bodySlot.getColor().g, 128.0f / 255);
    EXPECT_FLOAT_EQ(bodySlot.getColor().a, 192.0f / 255);
    EXPECT_TRUE(bodySlot.hasDarkColor());
    EXPECT_FLOAT_EQ(bodySlot.getDarkColor().b, 48.0f / 255);
    EXPECT_EQ(data->findSlot("feather")->getBlendMode(), BlendMode_Screen);

    Skin &skin = *data->getDefaultSkin();
    const size_t armSlot = static_cast<size_t>(data->findSlotIndex("arm"));
    auto *arm = static_cast<MeshAttachment *>(skin.getAttachment(armSlot, "arm"));
    ASSERT_NE(arm, nullptr);
    // Weighted: per vertex a bone count and indices; x, y (scaled), weight per entry.
    EXPECT_EQ(arm->getBones().size(), 10u);
    EXPECT_EQ(arm->getBones()[1], 2u);
    EXPECT_EQ(arm->getVertices().size(), 18u);
    EXPECT_FLOAT_EQ(arm->getVertices()[3], 44);
    EXPECT_FLOAT_EQ(arm->getVertices()[5], 0.6f);
    EXPECT_EQ(arm->getWorldVerticesLength(), 8u);
    EXPECT_EQ(arm->getHullLength(), 8);
    EXPECT_STREQ(arm->getPath().buffer(), "sleeve");

    auto *cape = static_cast<MeshAttachment *>(skin.getAttachment(1, "cape"));
    EXPECT_EQ(cape->getEdges().size(), 8u);
    EXPECT_EQ(cape->getTriangles().size(), 12u);

    auto *box = static_cast<BoundingBoxAttachment *>(skin.getAttachment(4, "hitbox"));
    ASSERT_TRUE(box->getRTTI().isExactly(BoundingBoxAttachment::rtti));
    EXPECT_EQ(box->getColor().r, 1);
    auto *point = static_cast<PointAttachment *>(skin.getAttachment(5, "muzzle"));
    EXPECT_FLOAT_EQ(point->getX(), 18);
    EXPECT_FLOAT_EQ(point->getRotation(), 25);
    auto *trail = static_cast<PathAttachment *>(skin.getAttachment(6, "trail"));
    ASSERT_EQ(trail->getLengths().size(), 2u);
    EXPECT_FLOAT_EQ(trail->getLengths()[1], 124);
    auto *clip = static_cast<ClippingAttachment *>(skin.getAttachment(7, "clip"));
    EXPECT_EQ(clip->getEndSlot(), data->findSlot("hand"));

    // Linked meshes share their parent's geometry; "deform": false makes a mesh its own source.
    Skin &red = *data->findSkin("red");
    Skin &blue = *data->findSkin("blue");
    auto *redCape = static_cast<MeshAttachment *>(red.getAttachment(1, "cape"));
    auto *blueCape = static_cast<MeshAttachment *>(blue.getAttachment(1, "cape"));
    EXPECT_EQ(redCape->getParentMesh(), cape);
    EXPECT_EQ(redCape->getDeformAttachment(), cape);
    EXPECT_EQ(blueCape->getDeformAttachment(), blueCape);
    EXPECT_EQ(blueCape->getVertices().size(), cape->getVertices().size());
    EXPECT_EQ(blueCape->getTriangles().size(), 12u);
    EXPECT_STREQ(red.getAttachment(static_cast<size_t>(data->findSlotIndex("hat")), "hat")->getName().buffer(),
                 "hat-red");
    EXPECT_EQ(red.getBones().size(), 2u);

    const EventData &shout = *data->findEvent("shout");
    EXPECT_STREQ(shout.getAudioPath().buffer(), "shout.ogg");
    EXPECT_FLOAT_EQ(shout.getVolume(), 0.75f);
    EXPECT_FLOAT_EQ(shout.getBalance(), -0.25f);
    EXPECT_EQ(data->findEvent("step")->getIntValue(), 3);
}

TEST_F(SkeletonJsonTest, ReadsConstraintData) {
    DataPtr data = readJson(readFixture("constraints.json"), 2);
    ASSERT_NE(data, nullptr);
    const IkConstraintData &reach = *data->findIkConstraint("reach");
    EXPECT_EQ(reach.getOrder(), 2u);
    EXPECT_EQ(reach.getBendDirection(), -1);
    EXPECT_FLOAT_EQ(reach.getSoftness(), 8);
    EXPECT_TRUE(reach.getStretch());
    EXPECT_FALSE(reach.getCompress());
    EXPECT_EQ(reach.getTarget(), data->findBone("target"));
    const IkConstraintData &point = *data->findIkConstraint("point");
    EXPECT_TRUE(point.isSkinRequired());
    EXPECT_TRUE(point.getUniform());
    const TransformConstraintData &copy = *data->findTransformConstraint("copy");
    EXPECT_FLOAT_EQ(copy.getOffsetY(), -6);
    EXPECT_FLOAT_EQ(copy.getOffsetScaleY(), -0.25f);
    EXPECT_TRUE(copy.isRelative());
    EXPECT_TRUE(copy.isLocal());
    const PathConstraintData &ride = *data->findPathConstraint("ride");
    EXPECT_EQ(ride.getPositionMode(), PositionMode_Fixed);
    EXPECT_FLOAT_EQ(ride.getPosition(), 10); // fixed: scaled
    EXPECT_FLOAT_EQ(ride.getSpacing(), 0.25f); // percent: not
    EXPECT_EQ(ride.getRotateMode(), RotateMode_ChainScale);
    EXPECT_EQ(data->findPathConstraintIndex("plain"), 1);
    Skin &riding = *data->findSkin("riding");
    ASSERT_EQ(riding.getConstraints().size(), 2u);
    EXPECT_TRUE(riding.getConstraints()[0]->getRTTI().isExactly(IkConstraintData::rtti));
    EXPECT_TRUE(riding.getConstraints()[1]->getRTTI().isExactly(PathConstraintData::rtti));
}

// Hand-broken files: each is refused with an error text and leaves nothing behind.
TEST_F(SkeletonJsonTest, RefusesBrokenFilesWithAnError) {
    const struct {
        const char *json;
        const char *error;
    } cases[] = {
        {"", "JSON parse error"},
        {"{\"bones\": [", "JSON parse error"},
        {"[1, 2]", "not an object"},
        {R"({"bones":[{"name":"a","parent":"b"},{"name":"b"}]})", "Parent bone not found: b"},
        {R"({"bones":[{"name":"a","parent":"a"}]})", "Parent bone not found: a"},
        {R"({"bones":[{"parent":"a"}]})", "bone without a name"},
        {R"({"bones":[{"name":"a","x":"1"}]})", "not a number: x"},
        {R"({"bones":[{"name":"a","transform":"sideways"}]})", "unknown value: sideways"},
        {R"({"bones":{"name":"a"}})", "not an array: bones"},
        {R"({"bones":[{"name":"a"}],"slots":[{"name":"s","bone":"b"}]})", "Slot bone not found: b"},
        {R"({"bones":[{"name":"a"}],"slots":[{"name":"s","bone":"a","color":"ff00"}]})", "bad colour: ff00"},
        {R"({"bones":[{"name":"a"}],"slots":[{"name":"s","bone":"a","blend":"dodge"}]})", "unknown value: dodge"},
        {R"({"bones":[{"name":"a"}],"ik":[{"name":"i","bones":["a"],"target":"x"}]})", "IK target bone not found"},
        {R"({"bones":[{"name":"a"}],"ik":[{"name":"i","bones":[],"target":"a"}]})", "one or two bones"},
        {R"({"bones":[{"name":"a"}],"ik":[{"name":"i","bones":["z"],"target":"a"}]})", "Constraint bone not found: z"},
        {R"({"bones":[{"name":"a"}],"ik":[{"name":"i","bones":["a"],"target":"a","order":-1}]})", "count out of range"},
        {R"({"bones":[{"name":"a"}],"path":[{"name":"p","bones":["a"],"target":"nope"}]})", "Path target slot"},
        {R"({"skins":[{"name":"s","attachments":{"nope":{}}}]})", "Skin slot not found: nope"},
        {R"({"skins":[{"name":"s","bones":["nope"]}]})", "Constraint bone not found"},
        {R"({"skins":[{"name":"s","ik":["nope"]}]})", "Skin constraint not found: nope"},
        {R"({"bones":[{"name":"a"}],"slots":[{"name":"s","bone":"a"}],
            "skins":[{"name":"default","attachments":{"s":{"x":{"type":"wobbly"}}}}]})", "Unknown attachment type"},
        {R"({"bones":[{"name":"a"}],"slots":[{"name":"s","bone":"a"}],
            "skins":[{"name":"default","attachments":{"s":{"m":{"type":"mesh","uvs":[0,0,1,1],"vertices":[0,0,1,1],"triangles":[0,1,2]}}}}]})",
         "mesh triangle index out of range"},
        {R"({"bones":[{"name":"a"}],"slots":[{"name":"s","bone":"a"}],
            "skins":[{"name":"default","attachments":{"s":{"m":{"type":"mesh","uvs":[0,0,1,1],"vertices":[0,0,1,1],"triangles":[0,1]}}}}]})",
         "not a multiple of 3"},
        {R"({"bones":[{"name":"a"}],"slots":[{"name":"s","bone":"a"}],
            "skins":[{"name":"default","attachments":{"s":{"m":{"type":"mesh","uvs":[0,0],"vertices":[1,5,0,0,1],"triangles":[]}}}}]})",
         "bone index out of range"},
        {R"({"bones":[{"name":"a"}],"slots":[{"name":"s","bone":"a"}],
            "skins":[{"name":"default","attachments":{"s":{"m":{"type":"mesh","uvs":[0,0],"vertices":[9,0,0,0,1],"triangles":[]}}}}]})",
         "bone count out of range"},
        {R"({"bones":[{"name":"a"}],"slots":[{"name":"s","bone":"a"}],
            "skins":[{"name":"default","attachments":{"s":{"m":{"type":"mesh","uvs":[0,0,1,1],"vertices":[1,0,0,0,1],"triangles":[]}}}}]})",
         "weighted vertices end early"},
        {R"({"bones":[{"name":"a"}],"slots":[{"name":"s","bone":"a"}],
            "skins":[{"name":"default","attachments":{"s":{"b":{"type":"boundingbox","vertexCount":3,"vertices":[0,0,1,1]}}}}]})",
         "weighted vertex"},
        {R"({"bones":[{"name":"a"}],"slots":[{"name":"s","bone":"a"}],
            "skins":[{"name":"default","attachments":{"s":{"p":{"type":"path","vertexCount":3,"vertices":[0,0,1,1,2,2],"lengths":[]}}}}]})",
         "path lengths"},
        {R"({"bones":[{"name":"a"}],"slots":[{"name":"s","bone":"a"}],
            "skins":[{"name":"default","attachments":{"s":{"c":{"type":"clipping","end":"zz","vertexCount":0}}}}]})",
         "Clipping end slot not found: zz"},
        {R"({"bones":[{"name":"a"}],"slots":[{"name":"s","bone":"a"}],
            "skins":[{"name":"default","attachments":{"s":{"l":{"type":"linkedmesh","parent":"none"}}}}]})",
         "Parent mesh not found: none"},
        {R"({"bones":[{"name":"a"}],"slots":[{"name":"s","bone":"a"}],
            "skins":[{"name":"default","attachments":{"s":{"l":{"type":"linkedmesh","parent":"m","skin":"other"}}}}]})",
         "Skin not found: other"},
        {R"({"bones":[{"name":"a"}],"slots":[{"name":"s","bone":"a"}],
            "skins":[{"name":"default","attachments":{"s":{"r":{},"l":{"type":"linkedmesh","parent":"r"}}}}]})",
         "Parent mesh not found: r"},
        {R"({"bones":[{"name":"a"}],"slots":[{"name":"s","bone":"a"}],
            "skins":[{"name":"default","attachments":{"s":{"x":{"type":"linkedmesh","parent":"y"},"y":{"type":"linkedmesh","parent":"x"}}}}]})",
         "cycle"},
        {R"({"bones":[{"name":"a"}],"slots":[{"name":"s","bone":"a"}],
            "skins":[{"name":"default","attachments":{"s":{"x":{"type":"linkedmesh","parent":"x"}}}}]})",
         "own parent"},
        // A linked mesh under the same name as the entry that follows it: the second would
        // replace (and free) the first while it waits for its parent.
        {R"({"bones":[{"name":"a"}],"slots":[{"name":"s","bone":"a"}],
            "skins":[{"name":"default","attachments":{"s":{"m":{"type":"mesh","uvs":[0,0,1,0,0,1],"vertices":[0,0,1,0,0,1],"triangles":[0,1,2]},
              "l":{"type":"linkedmesh","parent":"m"},"l":{}}}}]})",
         "Duplicate skin attachment: l"},
        {R"({"events":{"e":{"int":1.5}}})", "not an integer: int"},
        {R"({"skeleton":{"spine":"4.0.64"}})", "unsupported Spine version: 4.0.64"},
        {R"({"skeleton":{"spine":"3.7.94"}})", "unsupported Spine version"},
    };
    for (const auto &c : cases) {
        String error;
        DataPtr data = readJson(c.json, 1, &error);
        EXPECT_EQ(data, nullptr) << c.json;
        ASSERT_FALSE(error.isEmpty()) << c.json;
        EXPECT_NE(std::string(error.buffer()).find(c.error), std::string::npos)
            << c.json << "\n gave: " << error.buffer();
    }
}

TEST_F(SkeletonJsonTest, ErrorClearsOnTheNextGoodReadAndMissingFilesFail) {
    FixtureLoader loader;
    SkeletonJson json(&loader);
    EXPECT_EQ(json.readSkeletonData("{"), nullptr);
    EXPECT_FALSE(json.getError().isEmpty());
    DataPtr data(json.readSkeletonData("{}"));
    EXPECT_NE(data, nullptr);
    EXPECT_TRUE(json.getError().isEmpty());
    EXPECT_EQ(json.readSkeletonDataFile(OX_SPINE_FIXTURES "/none.json"), nullptr);
    EXPECT_NE(std::string(json.getError().buffer()).find("Unable to read"), std::string::npos);
    DataPtr fromFile(json.readSkeletonDataFile(OX_SPINE_FIXTURES "/inherit.json"));
    ASSERT_NE(fromFile, nullptr);
    EXPECT_EQ(fromFile->getBones().size(), 14u);
}

TEST_F(SkeletonJsonTest, DeepNestingIsRefusedWithoutExhaustingTheStack) {
    std::string deep(200000, '[');
    String error;
    EXPECT_EQ(readJson(deep, 1, &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
} // namespace spine::test
