#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "layers/dragonbones/DragonBonesData.h"
#include "layers/dragonbones/JSONDataParser.h"
#include "layers/dragonbones/JsonReader.h"
#include "layers/dragonbones/Fixtures.h"
#include "layers/dragonbones/RuntimeChecks.h"

namespace dragonBones {
namespace {

using testing::kPi;

DragonBonesData *parse(const std::string &text, float scale = 1.0F) {
    JSONDataParser parser;
    return parser.parseDragonBonesData(text.data(), text.size(), scale);
}

// Objects alive outside the pools: a refused file must leave none behind.
using testing::liveOutsidePools;

class JSONDataParserTest : public ::testing::Test {
protected:
    void SetUp() override {
        data = parse(testing::kArmatureJson);
        ASSERT_NE(data, nullptr);
        armature = data->getArmature("body");
        ASSERT_NE(armature, nullptr);
    }
    void TearDown() override {
        if (data != nullptr) {
            data->returnToPool();
        }
    }
    DisplayData *display(const char *slot, const char *name) const { return armature->defaultSkin->getDisplay(slot, name); }
    DragonBonesData *data{nullptr};
    ArmatureData *armature{nullptr};
};

TEST_F(JSONDataParserTest, KeysAndDefaults) {
    const auto *arm = armature->getBone("arm");
    const auto *root = armature->getBone("root");
    const auto *sleeve = armature->getSlot("sleeve");
    const auto *torso = armature->getSlot("torso");
    const auto *image = static_cast<ImageDisplayData *>(display("torso", "torso_png"));
    const auto *pivoted = static_cast<ImageDisplayData *>(display("torso", "torso_pivot"));
    const auto *walk = armature->getAnimation("walk");
    const auto *idle = armature->getAnimation("idle");
    const auto *gem = data->getArmature("gem");
    ASSERT_TRUE(arm && root && sleeve && torso && image && pivoted && walk && idle && gem);
    const struct {
        const char *what;
        float actual;
        float expected;
    } cases[] = {
        {"data frameRate", static_cast<float>(data->frameRate), 30},
        {"armature frameRate from the root", static_cast<float>(armature->frameRate), 30},
        {"own armature frameRate", static_cast<float>(gem->frameRate), 60},
        {"aabb x", armature->aabb.x, -10},
        {"aabb height", armature->aabb.height, 50},
        {"bone x", arm->transform.x, 5},
        {"bone y", arm->transform.y, -3},
        {"rotation = skY", arm->transform.rotation, kPi / 2},
        {"skew = skX - skY", arm->transform.skew, -kPi / 3},
        {"scaleX", arm->transform.scaleX, 2},
        {"scaleY", arm->transform.scaleY, -1},
        {"bone length", arm->length, 12},
        {"default scale", root->transform.scaleX, 1},
        {"default rotation", root->transform.rotation, 0},
        {"inheritScale false", static_cast<float>(arm->inheritScale), 0},
        {"inheritRotation default", static_cast<float>(arm->inheritRotation), 1},
        {"inheritReflection false", static_cast<float>(armature->getBone("hand")->inheritReflection), 0},
        {"displayIndex default", static_cast<float>(torso->displayIndex), 0},
        {"displayIndex -1", static_cast<float>(sleeve->displayIndex), -1},
        {"zOrder by list", static_cast<float>(sleeve->zOrder), 1},
        {"blendMode multiply", static_cast<float>(sleeve->blendMode), 10},
        {"blendMode default", static_cast<float>(torso->blendMode), 0},
        {"alpha multiplier / 100", sleeve->color.alphaMultiplier, 0.5F},
        {"red multiplier 0", sleeve->color.redMultiplier, 0},
        {"green multiplier default", sleeve->color.greenMultiplier, 1},
        {"green offset", static_cast<float>(sleeve->color.greenOffset), -255},
        {"blue offset", static_cast<float>(sleeve->color.blueOffset), 120},
        {"pivot default x", image->pivot.x, 0.5F},
        {"pivot default y", image->pivot.y, 0.5F},
        {"pivot y", pivoted->pivot.y, 1},
        {"display transform x", image->transform.x, 1},
        {"display rotation in degrees", image->transform.rotation, -kPi / 2},
        {"animation frames", static_cast<float>(walk->frameCount), 15},
        {"animation seconds", walk->duration, 0.5F},
        {"playTimes 0 loops", static_cast<float>(walk->playTimes), 0},
        {"fadeInTime", walk->fadeInTime, 0.25F},
        {"playTimes default", static_cast<float>(idle->playTimes), 1},
        {"duration default 0 frames", static_cast<float>(idle->frameCount), 0},
        {"duration default 0 seconds", idle->duration, 0},
        {"fadeInTime default", idle->fadeInTime, 0},
    };
    for (const auto &c : cases) {
        EXPECT_NEAR(c.actual, c.expected, 1e-5) << c.what;
    }
    EXPECT_EQ(data->name, "hero");
    EXPECT_EQ(data->armatureNames, (std::vector<std::string>{"body", "gem"}));
    EXPECT_EQ(armature->parent, data);
    EXPECT_EQ(armature->type, ArmatureType::Armature);
    EXPECT_EQ(armature->defaultSkin->name, "default");
    EXPECT_EQ(armature->defaultAnimation, walk);
    EXPECT_EQ(armature->getAnimationNames(), (std::vector<std::string>{"walk", "idle"}));
    ASSERT_EQ(armature->defaultActions.size(), 1U);
    EXPECT_EQ(armature->defaultActions[0]->name, "walk");
    EXPECT_EQ(image->path, "torso_png");
    EXPECT_EQ(pivoted->path, "atlas/torso");
    EXPECT_EQ(display("torso", "child_armature")->type, DisplayType::Armature);
    EXPECT_EQ(display("torso", "child_armature")->path, "gem");
    // An unknown display kind keeps its place as an empty display so later indices hold.
    ASSERT_EQ(armature->defaultSkin->getDisplays("torso")->size(), 5U);
    EXPECT_EQ((*armature->defaultSkin->getDisplays("torso"))[3], nullptr);
}

TEST_F(JSONDataParserTest, BonesSortParentsFirstAndIkChainsResolve) {
    ASSERT_EQ(armature->sortedBones.size(), 3U);
    EXPECT_EQ(armature->sortedBones[0]->name, "root");
    EXPECT_EQ(armature->sortedBones[1]->name, "arm");
    EXPECT_EQ(armature->sortedBones[2]->name, "hand");
    EXPECT_EQ(armature->getBone("arm")->parent, armature->getBone("root"));
    EXPECT_EQ(armature->sortedSlots[0]->name, "torso");
    EXPECT_EQ(armature->getSlot("sleeve")->parent, armature->getBone("arm"));

    ASSERT_EQ(armature->constraints.size(), 2U);
    const IKConstraintData *reach = armature->constraints[0];
    EXPECT_EQ(reach->name, "reach");
    EXPECT_EQ(reach->chain, 1U);
    EXPECT_EQ(reach->root, armature->getBone("arm"));
    EXPECT_FALSE(reach->bendPositive);
    EXPECT_FLOAT_EQ(reach->weight, 0.5F);
    const IKConstraintData *aim = armature->constraints[1];
    EXPECT_EQ(aim->name, "arm");
    EXPECT_EQ(aim->chain, 0U);
    EXPECT_EQ(aim->root, aim->bone);
    EXPECT_TRUE(aim->bendPositive);
    EXPECT_FLOAT_EQ(aim->weight, 1.0F);
}

TEST_F(JSONDataParserTest, MeshEntriesAreWhereTheSlotReadsThem) {
    const auto *mesh = armature->getMesh("default", "torso", "cloth");
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->vertices.data, data);
    EXPECT_EQ(mesh->vertices.weight, nullptr);
    const auto &ints = data->intArray;
    const unsigned at = mesh->vertices.offset;
    ASSERT_LE(at + 10, ints.size());
    EXPECT_EQ(std::vector<int>(ints.begin() + at, ints.begin() + at + 10),
              (std::vector<int>{4, 2, static_cast<uint16_t>(ints[at + 2]), -1, 0, 1, 2, 2, 1, 3}));
    const std::size_t floats = static_cast<uint16_t>(ints[at + 2]);
    EXPECT_EQ(std::vector<float>(data->floatArray.begin() + floats, data->floatArray.begin() + floats + 16),
              (std::vector<float>{0, 0, 10, 0, 0, 10, 10, 10, 0, 0, 1, 0, 0, 1, 1, 1}));

    const auto *linked = armature->getMesh("default", "sleeve", "linked");
    ASSERT_NE(linked, nullptr);
    EXPECT_TRUE(linked->vertices.isShared);
    EXPECT_FALSE(linked->vertices.inheritDeform);
    EXPECT_EQ(linked->vertices.offset, mesh->vertices.offset);
}

// Weighted vertex (x, y) is placed by the slot pose, then carried into each bone's setup space by
// the inverted bone pose: root pose translates by (10, 0), hand pose turns 90° and moves (0, 5).
TEST_F(JSONDataParserTest, WeightEntriesHoldBoneSpacePositions) {
    const auto *mesh = armature->getMesh("default", "sleeve", "skin_mesh");
    ASSERT_NE(mesh, nullptr);
    const WeightData *weight = mesh->vertices.weight;
    ASSERT_NE(weight, nullptr);
    const auto &ints = data->intArray;
    EXPECT_EQ(ints[mesh->vertices.offset + IntEntry::MeshWeightOffset], static_cast<int>(weight->offset));
    EXPECT_EQ(weight->count, 4U);
    ASSERT_EQ(weight->bones.size(), 2U);
    EXPECT_EQ(weight->bones[0]->name, "root");
    EXPECT_EQ(weight->bones[1]->name, "hand");
    const unsigned at = weight->offset;
    ASSERT_LE(at + 11, ints.size());
    const int floatOffset = static_cast<uint16_t>(ints[at + 1]);
    // bone count, float offset, sorted indices of root (0) and hand (2), then n + local indices per vertex
    EXPECT_EQ(std::vector<int>(ints.begin() + at, ints.begin() + at + 11),
              (std::vector<int>{2, floatOffset, 0, 2, 2, 0, 1, 1, 1, 1, 0}));
    const std::vector<float> expected{0.5F, -8, 3, 0.5F, -2, -2, 1, -2, -6, 1, -8, 7};
    ASSERT_LE(floatOffset + expected.size(), data->floatArray.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(data->floatArray[floatOffset + i], expected[i], 1e-5) << "float " << i;
    }
}

TEST_F(JSONDataParserTest, BoundingBoxesOfEachKind) {
    const auto box = [&](const char *name) {
        return static_cast<BoundingBoxDisplayData *>(display("sleeve", name))->boundingBox;
    };
    EXPECT_EQ(box("hit")->type, BoundingBoxType::Rectangle);
    EXPECT_EQ(box("hit")->color, 16711680U);
    EXPECT_FLOAT_EQ(box("hit")->width, 8);
    EXPECT_EQ(box("round")->type, BoundingBoxType::Ellipse);
    EXPECT_FLOAT_EQ(box("round")->height, 2);
    const auto *polygon = static_cast<PolygonBoundingBoxData *>(box("poly"));
    ASSERT_EQ(polygon->type, BoundingBoxType::Polygon);
    EXPECT_FLOAT_EQ(polygon->x, -1);
    EXPECT_FLOAT_EQ(polygon->y, -2);
    EXPECT_FLOAT_EQ(polygon->width, 4);
    EXPECT_FLOAT_EQ(polygon->height, 7);
    const unsigned at = polygon->vertices.offset;
    const int floatOffset = static_cast<uint16_t>(data->intArray[at + 2]);
    EXPECT_EQ(data->intArray[at], 3);
    EXPECT_EQ(data->intArray[at + 1], 0);
    EXPECT_EQ(data->intArray[at + 3], -1);
    EXPECT_EQ(std::vector<float>(data->floatArray.begin() + floatOffset, data->floatArray.begin() + floatOffset + 6),
              (std::vector<float>{-1, -2, 3, -2, 3, 5}));
}

TEST(JSONDataParserScale, TranslationsScaleAndPackedFloatsStayAsWritten) {
    DragonBonesData *data = parse(testing::kArmatureJson, 2.0F);
    ASSERT_NE(data, nullptr);
    ArmatureData *armature = data->getArmature("body");
    EXPECT_FLOAT_EQ(armature->scale, 2.0F);
    EXPECT_FLOAT_EQ(armature->getBone("arm")->transform.x, 10.0F);
    EXPECT_FLOAT_EQ(armature->getBone("arm")->length, 24.0F);
    EXPECT_FLOAT_EQ(armature->aabb.width, 80.0F);
    const auto *mesh = armature->getMesh("default", "torso", "cloth");
    const int floatOffset = static_cast<uint16_t>(data->intArray[mesh->vertices.offset + 2]);
    EXPECT_FLOAT_EQ(data->floatArray[floatOffset + 2], 10.0F);
    data->returnToPool();
}

std::string withArmature(const std::string &armatureBody) {
    return R"({"version": "5.5", "armature": [{"name": "a", )" + armatureBody + "}]}";
}

std::string withMesh(const std::string &meshKeys) {
    return withArmature(R"("bone": [{"name": "b0"}, {"name": "b1"}], "slot": [{"name": "s", "parent": "b0"}],
        "skin": [{"slot": [{"name": "s", "display": [{"type": "mesh", "name": "m", )" +
                        meshKeys + "}]}]}]");
}

// Keys are read as the editor and older exporters write them: booleans as texts, numbers as
// texts or booleans, names as numbers. A real 5.5 export writes "bendPositive": "false".
TEST(JSONDataParserLenient, BooleansNumbersAndNamesOfAnyForm) {
    const std::string text = R"json({"name": 5, "version": "5.5", "frameRate": "24", "armature": [{"name": "a",
      "bone": [
        {"name": "b0", "inheritScale": "false", "inheritRotation": "0", "inheritTranslation": "", "inheritReflection": "yes",
         "length": "12.5", "transform": {"x": "abc", "y": true, "scX": "NaN", "scY": null, "skY": " 90 "}},
        {"name": 7, "parent": "b0", "inheritScale": 0, "inheritRotation": null, "inheritTranslation": [],
         "inheritReflection": 1, "length": false},
        {"name": "b2", "inheritScale": "null", "inheritRotation": "undefined", "inheritTranslation": "NaN",
         "inheritReflection": "true"}],
      "ik": [{"bone": "7", "target": "b0", "bendPositive": "false", "weight": "0.25"}]}]})json";
    DragonBonesData *data = parse(text);
    ASSERT_NE(data, nullptr);
    const ArmatureData &armature = *data->getArmature("a");
    const BoneData *b0 = armature.getBone("b0");
    const BoneData *b1 = armature.getBone("7");
    const BoneData *b2 = armature.getBone("b2");
    ASSERT_TRUE(b0 && b1 && b2 && armature.constraints.size() == 1);
    const struct {
        const char *what;
        float actual;
        float expected;
    } cases[] = {
        {"frameRate \"24\"", static_cast<float>(data->frameRate), 24},
        {"\"false\"", static_cast<float>(b0->inheritScale), 0},           {"\"0\"", static_cast<float>(b0->inheritRotation), 0},
        {"\"\"", static_cast<float>(b0->inheritTranslation), 0},          {"\"yes\"", static_cast<float>(b0->inheritReflection), 1},
        {"0", static_cast<float>(b1->inheritScale), 0},                    {"null", static_cast<float>(b1->inheritRotation), 0},
        {"[]", static_cast<float>(b1->inheritTranslation), 1},             {"1", static_cast<float>(b1->inheritReflection), 1},
        {"\"null\"", static_cast<float>(b2->inheritScale), 0},            {"\"undefined\"", static_cast<float>(b2->inheritRotation), 0},
        {"\"NaN\"", static_cast<float>(b2->inheritTranslation), 0},       {"\"true\"", static_cast<float>(b2->inheritReflection), 1},
        {"length \"12.5\"", b0->length, 12.5F},       {"length false", b1->length, 0},
        {"x \"abc\"", b0->transform.x, 0},            {"y true", b0->transform.y, 1},
        {"scX \"NaN\"", b0->transform.scaleX, 1},     {"scY null", b0->transform.scaleY, 1},
        {"skY \" 90 \"", b0->transform.rotation, kPi / 2},
        {"bendPositive \"false\"", static_cast<float>(armature.constraints[0]->bendPositive), 0},
        {"weight \"0.25\"", armature.constraints[0]->weight, 0.25F},
    };
    for (const auto &c : cases) {
        EXPECT_NEAR(c.actual, c.expected, 1e-6F) << c.what;
    }
    EXPECT_EQ(data->name, "5");
    EXPECT_EQ(b1->parent, b0);
    EXPECT_EQ(armature.constraints[0]->bone, b1);
    data->returnToPool();
}

TEST(JSONDataParserLenient, StringFormsOfValues) {
    const struct {
        const char *json;
        const char *text;
    } cases[] = {
        {"5", "5"},           {"12.5", "12.5"},   {"-0.0", "0"},          {"1e21", "1e+21"},   {"1e20", "100000000000000000000"},
        {"0.000001", "0.000001"}, {"1.5e-7", "1.5e-7"}, {"true", "true"}, {"null", "null"},   {"[1, \"a\", null, [2, 3]]", "1,a,,2,3"},
        {"{}", "[object Object]"}, {"\"x\"", "x"},
    };
    for (const auto &c : cases) {
        rapidjson::Document value;
        value.Parse(c.json);
        ASSERT_FALSE(value.HasParseError()) << c.json;
        EXPECT_EQ(json::textOf(value), c.text) << c.json;
    }
}

const std::string kTriangle = R"("vertices": [0, 0, 1, 0, 0, 1], "uvs": [0, 0, 1, 0, 0, 1], "triangles": [0, 1, 2])";
const std::string kPoses = R"("bonePose": [0, 1, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0])";

std::string bigMesh(std::size_t vertexCount) {
    std::string list;
    for (std::size_t i = 0; i < vertexCount * 2; ++i) {
        list += i == 0 ? "0" : ",0";
    }
    return R"("vertices": [)" + list + R"(], "uvs": [)" + list + R"(], "triangles": [])";
}

TEST(JSONDataParserRefuses, BrokenFilesGiveNullAndLeaveNothingBehind) {
    const std::string deep = R"({"version": "5.5", "x": )" + std::string(100000, '[') + std::string(100000, ']') + "}";
    const struct {
        const char *what;
        std::string text;
    } cases[] = {
        {"not JSON", "{\"version\": \"5.5\", "},
        {"array root", "[]"},
        {"invalid UTF-8", "{\"version\": \"5.5\", \"name\": \"\xff\xfe\"}"},
        {"deep nesting, no version", std::string("{\"x\": ") + std::string(100000, '[') + std::string(100000, ']') + "}"},
        {"version 3.0", R"({"version": "3.0"})"},
        {"frameRate 0", R"({"version": "5.5", "frameRate": 0})"},
        {"frameRate as a text of no number", R"({"version": "5.5", "frameRate": "many"})"},
        {"armature list is an object", R"({"version": "5.5", "armature": {}})"},
        {"armature twice", R"({"version": "5.5", "armature": [{"name": "a"}, {"name": "a"}]})"},
        {"bone twice", withArmature(R"("bone": [{"name": "b"}, {"name": "b"}])")},
        {"unknown bone parent", withArmature(R"("bone": [{"name": "b", "parent": "x"}])")},
        {"bone parent cycle", withArmature(R"("bone": [{"name": "b", "parent": "c"}, {"name": "c", "parent": "b"}])")},
        {"bone its own parent", withArmature(R"("bone": [{"name": "b", "parent": "b"}])")},
        {"float overflow", withArmature(R"("bone": [{"name": "b", "transform": {"x": 1e39}}])")},
        {"transform not an object", withArmature(R"("bone": [{"name": "b", "transform": 3}])")},
        {"slot without bone", withArmature(R"("bone": [{"name": "b"}], "slot": [{"name": "s"}])")},
        {"displayIndex huge", withArmature(R"("bone": [{"name": "b"}], "slot": [{"name": "s", "parent": "b", "displayIndex": 1e12}])")},
        {"skin names unknown slot", withArmature(R"("skin": [{"slot": [{"name": "s", "display": []}]}])")},
        {"odd vertices", withMesh(R"("vertices": [0, 0, 1], "uvs": [0, 0, 1], "triangles": [])")},
        {"uvs shorter", withMesh(R"("vertices": [0, 0, 1, 1], "uvs": [0, 0], "triangles": [])")},
        {"triangle index out of range", withMesh(R"("vertices": [0, 0], "uvs": [0, 0], "triangles": [0, 0, 1])")},
        {"negative triangle index", withMesh(R"("vertices": [0, 0], "uvs": [0, 0], "triangles": [0, 0, -1])")},
        {"triangles not by three", withMesh(R"("vertices": [0, 0], "uvs": [0, 0], "triangles": [0, 0])")},
        {"mesh without uvs", withMesh(R"("vertices": [0, 0], "triangles": [])")},
        {"vertex as text", withMesh(R"("vertices": ["0", 0], "uvs": [0, 0], "triangles": [])")},
        {"weights without bone pose", withMesh(kTriangle + R"(, "weights": [1, 0, 1, 1, 0, 1, 1, 0, 1])")},
        {"weight bone not posed", withMesh(kTriangle + ", " + kPoses + R"(, "weights": [1, 0, 1, 1, 0, 1, 1, 5, 1])")},
        {"weights end early", withMesh(kTriangle + ", " + kPoses + R"(, "weights": [1, 0, 1, 1, 0, 1, 1, 0])")},
        {"weights run on", withMesh(kTriangle + ", " + kPoses + R"(, "weights": [1, 0, 1, 1, 0, 1, 1, 0, 1, 7])")},
        {"vertex names more bones than posed", withMesh(kTriangle + ", " + kPoses + R"(, "weights": [3, 0, 1, 1, 1, 0, 1])")},
        {"bone pose index out of range", withMesh(kTriangle + R"(, "bonePose": [9, 1, 0, 0, 1, 0, 0], "weights": [0, 0, 0])")},
        {"bone pose twice", withMesh(kTriangle + R"(, "bonePose": [0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0], "weights": [0, 0, 0])")},
        {"bone pose not invertible", withMesh(kTriangle + R"(, "bonePose": [0, 0, 0, 0, 0, 0, 0], "weights": [0, 0, 0])")},
        {"slot pose of 5", withMesh(kTriangle + ", " + kPoses + R"(, "slotPose": [1, 0, 0, 1, 0], "weights": [0, 0, 0])")},
        {"shared mesh names nothing", withMesh(R"("share": "nowhere")")},
        {"mesh of 65536 floats", withMesh(bigMesh(16384))},
        {"IK target unknown", withArmature(R"("bone": [{"name": "b"}], "ik": [{"bone": "b", "target": "x"}])")},
        {"IK chain 1 on a root bone", withArmature(R"("bone": [{"name": "b"}], "ik": [{"bone": "b", "target": "b", "chain": 1}])")},
        {"IK chain 2", withArmature(R"("bone": [{"name": "b"}, {"name": "c", "parent": "b"}], "ik": [{"bone": "c", "target": "b", "chain": 2}])")},
        {"animation twice", withArmature(R"("animation": [{"name": "w"}, {"name": "w"}])")},
        {"negative playTimes", withArmature(R"("animation": [{"name": "w", "playTimes": -1}])")},
        {"polygon odd vertices", withArmature(R"("bone": [{"name": "b"}], "slot": [{"name": "s", "parent": "b"}],
            "skin": [{"slot": [{"name": "s", "display": [{"type": "boundingBox", "subType": "polygon", "vertices": [1]}]}]}])")},
    };
    for (const auto &c : cases) {
        const std::size_t before = liveOutsidePools();
        DragonBonesData *data = parse(c.text);
        EXPECT_EQ(data, nullptr) << c.what;
        if (data != nullptr) {
            data->returnToPool();
        }
        EXPECT_EQ(liveOutsidePools(), before) << c.what;
    }
    JSONDataParser parser;
    EXPECT_EQ(parser.parseDragonBonesData(nullptr, 0), nullptr);
    DragonBonesData *nested = parse(deep); // deep nesting is read without recursion
    ASSERT_NE(nested, nullptr);
    EXPECT_TRUE(nested->armatures.empty());
    nested->returnToPool();
}

// Float offsets are read as 16 bits: a mesh starting past 65535 floats is refused, one just
// below is taken.
TEST(JSONDataParserRefuses, MeshFloatsMustStartWithin16Bits) {
    const auto twoMeshes = [](std::size_t first) {
        return withArmature(R"("bone": [{"name": "b"}], "slot": [{"name": "s", "parent": "b"}],
            "skin": [{"slot": [{"name": "s", "display": [{"type": "mesh", "name": "m0", )" + bigMesh(first) +
                            R"(}, {"type": "mesh", "name": "m1", )" + kTriangle + "}]}]}]");
    };
    DragonBonesData *fits = parse(twoMeshes(16383)); // second mesh starts at float 65532
    ASSERT_NE(fits, nullptr);
    fits->returnToPool();
    const std::string beyond = withArmature(R"("bone": [{"name": "b"}], "slot": [{"name": "s", "parent": "b"}],
        "skin": [{"slot": [{"name": "s", "display": [{"type": "mesh", "name": "m0", )" + bigMesh(16383) +
                                            R"(}, {"type": "mesh", "name": "m1", )" + bigMesh(1) +
                                            R"(}, {"type": "mesh", "name": "m2", )" + kTriangle + "}]}]}]");
    EXPECT_EQ(parse(beyond), nullptr); // third mesh would start at float 65536
}

} // namespace
} // namespace dragonBones
