#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <utility>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "layers/dragonbones/AnimatedFixture.h"
#include "layers/dragonbones/BinaryDataParser.h"
#include "layers/dragonbones/DbbinWriter.h"
#include "layers/dragonbones/DragonBonesData.h"
#include "layers/dragonbones/Fixtures.h"
#include "layers/dragonbones/GeneratedExport.h"
#include "support/CaptureStdout.h"
#include "layers/dragonbones/RuntimeChecks.h"

namespace dragonBones {
namespace {

struct ReturnToPool {
    void operator()(BaseObject *object) const { object->returnToPool(); }
};
using DataPtr = std::unique_ptr<DragonBonesData, ReturnToPool>;

DataPtr parseJson(const std::string &text, float scale = 1.0F) {
    return DataPtr(JSONDataParser().parseDragonBonesData(text.data(), text.size(), scale));
}

DataPtr parseBinary(const std::vector<char> &bytes, float scale = 1.0F) {
    return DataPtr(BinaryDataParser().parseDragonBonesData(bytes.data(), bytes.size(), scale));
}

using testing::liveOutsidePools;

template <typename T>
std::string nameOf(const T *named) { return named != nullptr ? named->name : "(none)"; }

// Lists of records compared entry by entry.
template <typename T, typename Expect>
void expectPairs(const std::vector<T *> &a, const std::vector<T *> &b, Expect &&expectSame) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        expectSame(*a[i], *b[i]);
    }
}

void expectSameTransform(const Transform &a, const Transform &b) {
    EXPECT_FLOAT_EQ(a.x, b.x);
    EXPECT_FLOAT_EQ(a.y, b.y);
    EXPECT_FLOAT_EQ(a.rotation, b.rotation);
    EXPECT_FLOAT_EQ(a.skew, b.skew);
    EXPECT_FLOAT_EQ(a.scaleX, b.scaleX);
    EXPECT_FLOAT_EQ(a.scaleY, b.scaleY);
}

void expectSameVertices(const VerticesData &a, const VerticesData &b) {
    EXPECT_EQ(a.offset, b.offset);
    EXPECT_EQ(a.isShared, b.isShared);
    EXPECT_EQ(a.inheritDeform, b.inheritDeform);
    ASSERT_EQ(a.weight == nullptr, b.weight == nullptr);
    if (a.weight != nullptr) {
        EXPECT_EQ(a.weight->offset, b.weight->offset);
        EXPECT_EQ(a.weight->count, b.weight->count);
        std::vector<std::string> namesA, namesB;
        for (const BoneData *bone : a.weight->bones) namesA.push_back(bone->name);
        for (const BoneData *bone : b.weight->bones) namesB.push_back(bone->name);
        EXPECT_EQ(namesA, namesB);
    }
}

void expectSameDisplay(const DisplayData *a, const DisplayData *b) {
    ASSERT_EQ(a == nullptr, b == nullptr);
    if (a == nullptr) {
        return;
    }
    SCOPED_TRACE(a->name);
    ASSERT_EQ(a->type, b->type);
    EXPECT_EQ(a->name, b->name);
    EXPECT_EQ(a->path, b->path);
    expectSameTransform(a->transform, b->transform);
    if (a->type == DisplayType::Image) {
        EXPECT_FLOAT_EQ(static_cast<const ImageDisplayData *>(a)->pivot.x, static_cast<const ImageDisplayData *>(b)->pivot.x);
        EXPECT_FLOAT_EQ(static_cast<const ImageDisplayData *>(a)->pivot.y, static_cast<const ImageDisplayData *>(b)->pivot.y);
    } else if (a->type == DisplayType::Mesh) {
        expectSameVertices(static_cast<const MeshDisplayData *>(a)->vertices, static_cast<const MeshDisplayData *>(b)->vertices);
    } else if (a->type == DisplayType::BoundingBox) {
        const BoundingBoxData *boxA = static_cast<const BoundingBoxDisplayData *>(a)->boundingBox;
        const BoundingBoxData *boxB = static_cast<const BoundingBoxDisplayData *>(b)->boundingBox;
        ASSERT_EQ(boxA->type, boxB->type);
        EXPECT_EQ(boxA->color, boxB->color);
        EXPECT_FLOAT_EQ(boxA->width, boxB->width);
        EXPECT_FLOAT_EQ(boxA->height, boxB->height);
        if (boxA->type == BoundingBoxType::Polygon) {
            const auto *polyA = static_cast<const PolygonBoundingBoxData *>(boxA);
            const auto *polyB = static_cast<const PolygonBoundingBoxData *>(boxB);
            EXPECT_FLOAT_EQ(polyA->x, polyB->x);
            EXPECT_FLOAT_EQ(polyA->y, polyB->y);
            expectSameVertices(polyA->vertices, polyB->vertices);
        }
    }
}

void expectSameAction(const ActionData &x, const ActionData &y) {
    EXPECT_EQ(x.type, y.type);
    EXPECT_EQ(x.name, y.name);
    EXPECT_EQ(nameOf(x.bone), nameOf(y.bone));
    EXPECT_EQ(nameOf(x.slot), nameOf(y.slot));
    EXPECT_EQ(x.ints, y.ints);
    EXPECT_EQ(x.floats, y.floats);
    EXPECT_EQ(x.strings, y.strings);
}

std::vector<std::pair<int, unsigned>> describe(const std::vector<TimelineData *> &timelines) {
    std::vector<std::pair<int, unsigned>> out;
    for (const TimelineData *timeline : timelines) {
        EXPECT_EQ(timeline->frameIndicesOffset, -1);
        out.emplace_back(static_cast<int>(timeline->type), timeline->offset);
    }
    return out;
}

void expectSameTimelines(const std::map<std::string, std::vector<TimelineData *>> &a,
                         const std::map<std::string, std::vector<TimelineData *>> &b) {
    ASSERT_EQ(a.size(), b.size());
    for (const auto &[name, timelines] : a) {
        ASSERT_EQ(b.count(name), 1U) << name;
        EXPECT_EQ(describe(timelines), describe(b.at(name))) << name;
    }
}

void expectSameAnimation(const AnimationData &a, const AnimationData &b) {
    SCOPED_TRACE(a.name);
    EXPECT_EQ(a.frameCount, b.frameCount);
    EXPECT_EQ(a.playTimes, b.playTimes);
    EXPECT_FLOAT_EQ(a.duration, b.duration);
    EXPECT_FLOAT_EQ(a.fadeInTime, b.fadeInTime);
    EXPECT_EQ(a.frameOffset, b.frameOffset);
    EXPECT_EQ(a.frameIntOffset, b.frameIntOffset);
    EXPECT_EQ(a.frameFloatOffset, b.frameFloatOffset);
    expectSameTimelines(a.boneTimelines, b.boneTimelines);
    expectSameTimelines(a.slotTimelines, b.slotTimelines);
    expectSameTimelines(a.constraintTimelines, b.constraintTimelines);
    for (const auto &[one, other] : {std::pair{a.actionTimeline, b.actionTimeline}, std::pair{a.zOrderTimeline, b.zOrderTimeline}}) {
        ASSERT_EQ(one == nullptr, other == nullptr);
        if (one != nullptr) {
            EXPECT_EQ(describe({one}), describe({other}));
        }
    }
}

void expectSameArmature(const ArmatureData &a, const ArmatureData &b) {
    SCOPED_TRACE(a.name);
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.frameRate, b.frameRate);
    EXPECT_FLOAT_EQ(a.scale, b.scale);
    EXPECT_FLOAT_EQ(a.aabb.width, b.aabb.width);
    EXPECT_FLOAT_EQ(a.aabb.y, b.aabb.y);
    expectPairs(a.sortedBones, b.sortedBones, [](const BoneData &x, const BoneData &y) {
        EXPECT_EQ(x.name, y.name);
        EXPECT_EQ(nameOf(x.parent), nameOf(y.parent));
        EXPECT_FLOAT_EQ(x.length, y.length);
        EXPECT_EQ(x.inheritScale, y.inheritScale);
        EXPECT_EQ(x.inheritReflection, y.inheritReflection);
        expectSameTransform(x.transform, y.transform);
    });
    expectPairs(a.sortedSlots, b.sortedSlots, [](const SlotData &x, const SlotData &y) {
        EXPECT_EQ(x.name, y.name);
        EXPECT_EQ(nameOf(x.parent), nameOf(y.parent));
        EXPECT_EQ(x.displayIndex, y.displayIndex);
        EXPECT_EQ(x.blendMode, y.blendMode);
        EXPECT_FLOAT_EQ(x.color.alphaMultiplier, y.color.alphaMultiplier);
        EXPECT_EQ(x.color.greenOffset, y.color.greenOffset);
    });
    ASSERT_EQ(a.skins.size(), b.skins.size());
    for (const auto &[skinName, skin] : a.skins) {
        const SkinData *other = b.getSkin(skinName);
        ASSERT_NE(other, nullptr) << skinName;
        ASSERT_EQ(skin->displays.size(), other->displays.size());
        for (const auto &[slotName, displays] : skin->displays) {
            const auto *otherDisplays = other->getDisplays(slotName);
            ASSERT_TRUE(otherDisplays != nullptr && otherDisplays->size() == displays.size()) << slotName;
            for (std::size_t i = 0; i < displays.size(); ++i) {
                expectSameDisplay(displays[i], (*otherDisplays)[i]);
            }
        }
    }
    expectPairs(a.constraints, b.constraints, [](const IKConstraintData &x, const IKConstraintData &y) {
        EXPECT_EQ(x.name, y.name);
        EXPECT_EQ(nameOf(x.root), nameOf(y.root));
        EXPECT_EQ(nameOf(x.target), nameOf(y.target));
        EXPECT_EQ(x.chain, y.chain);
        EXPECT_EQ(x.bendPositive, y.bendPositive);
        EXPECT_FLOAT_EQ(x.weight, y.weight);
    });
    EXPECT_EQ(a.animationNames, b.animationNames);
    for (const auto &[animationName, animation] : a.animations) {
        const AnimationData *other = b.getAnimation(animationName);
        ASSERT_NE(other, nullptr) << animationName;
        expectSameAnimation(*animation, *other);
    }
    expectPairs(a.defaultActions, b.defaultActions, expectSameAction);
    expectPairs(a.actions, b.actions, expectSameAction);
}

void expectSameData(const DragonBonesData &a, const DragonBonesData &b) {
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.version, b.version);
    EXPECT_EQ(a.frameRate, b.frameRate);
    EXPECT_EQ(a.intArray, b.intArray);
    EXPECT_EQ(a.floatArray, b.floatArray);
    EXPECT_EQ(a.frameIntArray, b.frameIntArray);
    EXPECT_EQ(a.frameFloatArray, b.frameFloatArray);
    EXPECT_EQ(a.frameArray, b.frameArray);
    EXPECT_EQ(a.timelineArray, b.timelineArray);
    EXPECT_EQ(a.colorArray, b.colorArray);
    ASSERT_EQ(a.armatureNames, b.armatureNames);
    for (const std::string &name : a.armatureNames) {
        expectSameArmature(*a.getArmature(name), *b.getArmature(name));
    }
}

const struct {
    const char *name;
    std::string json;
    bool animated; // fills every packed array
} kFixtures[] = {
    {"armature", testing::kArmatureJson, false},
    {"animated", testing::kAnimatedJson, true},
    {"generated", testing::generatedExportJson(1), false},
    {"older", testing::kOldStyleJson, false},
};

// A file holds unscaled numbers: the writer reads the JSON at scale 1 and both readers scale. At
// 2 the products are exact, so scaling a weighted deform before or after its bone-space turn agree.
TEST(BinaryDataParser, JsonAndBinaryExportsGiveTheSameData) {
    for (const auto &fixture : kFixtures) {
        const DataPtr unscaled = parseJson(fixture.json);
        ASSERT_NE(unscaled, nullptr);
        const std::vector<char> binary = testing::writeDbbin(fixture.json, *unscaled);
        for (const float scale : {1.0F, 2.0F}) {
            SCOPED_TRACE(std::string(fixture.name) + " at scale " + std::to_string(scale));
            const DataPtr fromJson = parseJson(fixture.json, scale);
            ASSERT_NE(fromJson, nullptr);
            if (fixture.animated) {
                for (const bool empty : {fromJson->frameIntArray.empty(), fromJson->frameFloatArray.empty(),
                                         fromJson->frameArray.empty(), fromJson->timelineArray.empty()}) {
                    ASSERT_FALSE(empty);
                }
            }
            const DataPtr fromBinary = parseBinary(binary, scale);
            ASSERT_NE(fromBinary, nullptr);
            expectSameData(*fromJson, *fromBinary);
        }
    }
}

// The hand-written fixture lists a child bone before its parent: its weights are written in the
// export's bone order and must come back in the sorted order the JSON reader writes.
TEST(BinaryDataParser, WeightBoneIndicesComeBackInSortedOrder) {
    const DataPtr fromJson = parseJson(testing::kArmatureJson);
    ASSERT_NE(fromJson, nullptr);
    const testing::DbbinParts parts = testing::toDbbinParts(testing::kArmatureJson, *fromJson);
    const MeshDisplayData *mesh = fromJson->getArmature("body")->getMesh("default", "sleeve", "skin_mesh");
    ASSERT_TRUE(mesh != nullptr && mesh->vertices.weight != nullptr);
    const std::size_t bones = mesh->vertices.weight->offset + IntEntry::WeightBoneIndices;
    // File order arm, root, hand; sorted root, arm, hand: the bone pose names root (1) and hand (2).
    EXPECT_EQ(parts.ints[bones], 1);
    EXPECT_EQ(parts.ints[bones + 1], 2);
    EXPECT_EQ(fromJson->intArray[bones], 0);
    EXPECT_EQ(fromJson->intArray[bones + 1], 2);
    testing::DbbinParts copy = testing::toDbbinParts(testing::kArmatureJson, *fromJson);
    const DataPtr fromBinary = parseBinary(testing::packDbbin(copy));
    ASSERT_NE(fromBinary, nullptr);
    EXPECT_EQ(fromBinary->intArray, fromJson->intArray);
}

std::vector<char> readBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

rapidjson::Value &animationNamed(rapidjson::Document &header, const char *name) {
    for (auto &animation : header["armature"][0]["animation"].GetArray()) {
        if (animation["name"] == name) {
            return animation;
        }
    }
    std::abort();
}

// The committed files are the fuzz target's seeds.
TEST(BinaryDataParser, CommittedFixturesAreTheWriterOutput) {
    for (const auto &fixture : kFixtures) {
        SCOPED_TRACE(fixture.name);
        const DataPtr fromJson = parseJson(fixture.json);
        ASSERT_NE(fromJson, nullptr);
        const std::vector<char> bytes = testing::writeDbbin(fixture.json, *fromJson);
        const std::string path = std::string(OX_DRAGONBONES_FIXTURES) + "/" + fixture.name + ".dbbin";
        if (std::getenv("OX_DRAGONBONES_WRITE_DBBIN") != nullptr) {
            std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        EXPECT_EQ(readBytes(path), bytes) << "rewrite the fixtures: OX_DRAGONBONES_WRITE_DBBIN=1";
    }
}

// Between them the committed files (so the fuzz target's seeds) hold every kind of timeline a
// .dbbin can name, each read back by the binary reader.
TEST(BinaryDataParser, CommittedFixturesHoldEveryTimelineKind) {
    std::set<int> found;
    for (const auto &fixture : kFixtures) {
        const DataPtr data = parseBinary(readBytes(std::string(OX_DRAGONBONES_FIXTURES) + "/" + fixture.name + ".dbbin"));
        ASSERT_NE(data, nullptr) << fixture.name;
        const auto note = [&](const TimelineData *timeline) {
            if (timeline != nullptr) found.insert(static_cast<int>(timeline->type));
        };
        for (const auto &[armatureName, armature] : data->armatures) {
            for (const auto &[animationName, animation] : armature->animations) {
                note(animation->actionTimeline);
                note(animation->zOrderTimeline);
                for (const auto *group : {&animation->boneTimelines, &animation->slotTimelines, &animation->constraintTimelines}) {
                    for (const auto &[owner, timelines] : *group) {
                        for (const TimelineData *timeline : timelines) note(timeline);
                    }
                }
            }
        }
    }
    for (const TimelineType kind : {TimelineType::Action, TimelineType::ZOrder, TimelineType::BoneAll,
                                    TimelineType::BoneTranslate, TimelineType::BoneRotate, TimelineType::BoneScale,
                                    TimelineType::SlotDisplay, TimelineType::SlotColor, TimelineType::SlotDeform,
                                    TimelineType::IKConstraint}) {
        EXPECT_TRUE(found.count(static_cast<int>(kind))) << "no committed .dbbin has a timeline of kind " << static_cast<int>(kind);
    }
}

// The editor's layout: "DBDT", 00 00 00 01, the header length, the header, the blocks from byte
// 12 + length on, 4-byte aligned; 6 blocks listed, colours in the int block; step, linear and
// last key frames of 2 entries; whole-transform bone timelines of type 10 and constraint
// timelines under "constraint".
TEST(BinaryDataParser, FilesInTheEditorsLayoutAreRead) {
    const DataPtr fromJson = parseJson(testing::kOldStyleJson);
    ASSERT_NE(fromJson, nullptr);
    const std::vector<char> bytes = testing::writeDbbin(testing::kOldStyleJson, *fromJson);
    ASSERT_GT(bytes.size(), 12U);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), std::string("DBDT\0\0\0\1", 8));
    const uint32_t headerLength = static_cast<uint8_t>(bytes[8]) | static_cast<uint8_t>(bytes[9]) << 8 |
                                  static_cast<uint8_t>(bytes[10]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(bytes[11])) << 24;
    EXPECT_EQ((12 + headerLength) % 4, 0U);
    rapidjson::Document header;
    header.Parse(bytes.data() + 12, headerLength);
    ASSERT_FALSE(header.HasParseError());
    EXPECT_EQ(header["offset"].Size(), 12U);
    const auto &bone = animationNamed(header, "n")["bone"]["b"];
    ASSERT_EQ(bone.Size(), 2U);
    EXPECT_EQ(bone[0].GetInt(), 10);
    const DataPtr fromBinary = parseBinary(bytes);
    ASSERT_NE(fromBinary, nullptr);
    expectSameData(*fromJson, *fromBinary);

    // Two-entry records: a step key frame is followed at once by the next frame's position.
    const AnimationData &animation = *fromBinary->getArmature("a")->getAnimation("n");
    const auto &tl = fromBinary->timelineArray;
    const std::size_t all = animation.getBoneTimelines("b")->front()->offset;
    const auto record = [&](std::size_t key) { return animation.frameOffset + tl[all + TimelineEntry::FrameOffsets + key]; };
    EXPECT_EQ(record(2) - record(1), 2U) << "the step frame";
    EXPECT_EQ(fromBinary->frameArray[record(1) + 1], static_cast<int>(TweenType::None));

    const DataPtr animated = parseJson(testing::kAnimatedJson);
    ASSERT_NE(animated, nullptr);
    testing::DbbinParts parts = testing::toDbbinParts(testing::kAnimatedJson, *animated);
    EXPECT_TRUE(animationNamed(parts.header, "all").HasMember("constraint"));
    EXPECT_FALSE(animationNamed(parts.header, "all").HasMember("ik"));
    // Timelines of a bone or slot the armature lacks are skipped, the rest read.
    for (const char *group : {"bone", "slot"}) {
        auto &owners = animationNamed(parts.header, "all")[group];
        rapidjson::Value copy(owners.MemberBegin()->value, parts.header.GetAllocator());
        owners.AddMember("ghost", copy, parts.header.GetAllocator());
    }
    const DataPtr skipped = parseBinary(testing::packDbbin(parts));
    ASSERT_NE(skipped, nullptr);
    const AnimationData &read = *skipped->getArmature("rig")->getAnimation("all");
    EXPECT_EQ(read.getBoneTimelines("ghost"), nullptr);
    EXPECT_EQ(read.getSlotTimelines("ghost"), nullptr);
    EXPECT_NE(read.getBoneTimelines("arm"), nullptr);
}

// Exporters may pad the header with NULs rather than spaces.
TEST(BinaryDataParser, HeaderPaddedWithNulsIsRead) {
    const DataPtr fromJson = parseJson(testing::kArmatureJson);
    ASSERT_NE(fromJson, nullptr);
    std::vector<char> bytes = testing::writeDbbin(testing::kArmatureJson, *fromJson);
    const uint32_t headerLength = static_cast<uint8_t>(bytes[8]) | static_cast<uint8_t>(bytes[9]) << 8 |
                                  static_cast<uint8_t>(bytes[10]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(bytes[11])) << 24;
    bytes.insert(bytes.begin() + 12 + headerLength, 4, '\0');
    const uint32_t padded = headerLength + 4;
    for (int i = 0; i < 4; ++i) {
        bytes[8 + i] = static_cast<char>((padded >> (8 * i)) & 0xFF);
    }
    const DataPtr fromBinary = parseBinary(bytes);
    ASSERT_NE(fromBinary, nullptr);
    EXPECT_EQ(fromBinary->intArray, fromJson->intArray);
}

rapidjson::Value &displayNamed(rapidjson::Document &header, const char *name) {
    for (auto &slot : header["armature"][0]["skin"][0]["slot"].GetArray()) {
        for (auto &display : slot["display"].GetArray()) {
            if (display["name"] == name) {
                return display;
            }
        }
    }
    std::abort();
}

// Where the fixture's records lie.
struct Records {
    std::size_t cloth;  // unweighted mesh, 4 vertices, 2 triangles
    std::size_t skin;   // weighted mesh, 3 vertices
    std::size_t weight; // its weight: 2 bones, 1 + 2 + 1 pairs
    std::size_t polygon;
};

struct Broken {
    const char *what;
    const char *logged; // part of the refusal's log line
    std::function<void(testing::DbbinParts &, const Records &)> parts{};
    std::function<void(testing::BlockOffsets &)> offsets{};
    std::function<void(std::vector<char> &)> bytes{};
    float scale{1.0F};
};

void setEntry(testing::DbbinParts &p, std::size_t at, int value) { p.ints[at] = static_cast<int16_t>(value); }

template <std::size_t N>
void expectRefused(const std::string &json, const DragonBonesData &unscaled, const Broken (&cases)[N], const Records &at) {
    for (const Broken &c : cases) {
        SCOPED_TRACE(c.what);
        testing::DbbinParts parts = testing::toDbbinParts(json, unscaled);
        if (c.parts) {
            c.parts(parts, at);
        }
        std::vector<char> bytes = testing::packDbbin(parts, c.offsets);
        if (c.bytes) {
            c.bytes(bytes);
        }
        const std::size_t before = liveOutsidePools();
        DataPtr data;
        const std::string log = ox::test::captureStdout([&] { data = parseBinary(bytes, c.scale); });
        EXPECT_EQ(data, nullptr);
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        data.reset();
        EXPECT_EQ(liveOutsidePools(), before);
    }
}

TEST(BinaryDataParserRefuses, BrokenFilesGiveNullWithTheirReasonAndLeaveNothingBehind) {
    const DataPtr fromJson = parseJson(testing::kArmatureJson);
    ASSERT_NE(fromJson, nullptr);
    const ArmatureData &body = *fromJson->getArmature("body");
    const auto *polygon = static_cast<const PolygonBoundingBoxData *>(
        static_cast<const BoundingBoxDisplayData *>(body.defaultSkin->getDisplay("sleeve", "poly"))->boundingBox);
    const VerticesData &skin = body.getMesh("default", "sleeve", "skin_mesh")->vertices;
    const Records at{body.getMesh("default", "torso", "cloth")->vertices.offset, skin.offset, skin.weight->offset,
                     polygon->vertices.offset};
    const std::size_t weightBones = at.weight + IntEntry::WeightBoneIndices;
    const std::size_t firstVertex = weightBones + 2;
    const Broken cases[] = {
        {"shorter than the prefix", "tag DBDT", {}, {}, [](auto &b) { b.resize(11); }},
        {"another tag", "tag DBDT", {}, {}, [](auto &b) { b[3] = 'X'; }},
        {"header past the end", "header runs past", {}, {}, [](auto &b) { b[11] = 0x7F; }},
        {"header not JSON", "not JSON", {}, {}, [](auto &b) { b[12] = '!'; }},
        {"blocks cut short", "block lies beyond", {}, {}, [](auto &b) { b.resize(b.size() - 8); }},
        {"scale NaN", "scale", {}, {}, {}, NAN},
        {"five blocks listed", "no start and length", {}, [](auto &o) { o.resize(10); }},
        {"seven and a half blocks listed", "no start and length", {}, [](auto &o) { o.resize(15, 0); }},
        {"block start past the end", "block lies beyond", {}, [](auto &o) { o[2] = 1 << 20; }},
        {"negative block start", "integer in", {}, [](auto &o) { o[0] = -2; }},
        {"half an int entry", "whole entries", {}, [](auto &o) { o[1] = 3; }},
        {"three bytes of a float", "whole entries", {}, [](auto &o) { o[3] -= 1; }},
        {"mesh without offset", "names no record",
         [](auto &p, auto &) { displayNamed(p.header, "cloth").RemoveMember("offset"); }},
        {"mesh offset past the ints", "lies beyond the integer array",
         [](auto &p, auto &) { displayNamed(p.header, "cloth")["offset"] = static_cast<int>(p.ints.size()) - 3; }},
        {"negative vertex count", "negative count", [](auto &p, auto &r) { setEntry(p, r.cloth, -1); }},
        {"weight offset -2", "negative count or offset", [](auto &p, auto &r) { setEntry(p, r.cloth + 3, -2); }},
        {"triangle names vertex 4 of 4", "names a vertex", [](auto &p, auto &r) { setEntry(p, r.cloth + 5, 4); }},
        {"too many triangles", "triangles lie beyond", [](auto &p, auto &r) { setEntry(p, r.cloth + 1, 30000); }},
        {"vertices past the floats", "beyond the float array",
         [](auto &p, auto &r) { setEntry(p, r.cloth + 2, static_cast<int>(p.floats.size()) - 15); }},
        {"mesh of 65536 floats", "65535 floats", [](auto &p, auto &r) { setEntry(p, r.cloth, 16384); }},
        {"polygon past the floats", "beyond the float array",
         [](auto &p, auto &r) { setEntry(p, r.polygon + 2, static_cast<int>(p.floats.size()) - 5); }},
        {"polygon on the mesh's record", "share integer entries",
         [r = at](auto &p, auto &) { displayNamed(p.header, "poly")["offset"] = static_cast<int>(r.cloth); }},
        {"weight past the ints", "weight record lies beyond",
         [](auto &p, auto &r) { setEntry(p, r.skin + 3, static_cast<int>(p.ints.size()) - 1); }},
        {"weight of no bones", "names no bones", [](auto &p, auto &r) { setEntry(p, r.weight, 0); }},
        {"weight of 4 bones in a 3-bone armature", "more bones than its armature", [](auto &p, auto &r) { setEntry(p, r.weight, 4); }},
        {"weight bone 3 of 3", "names a bone its armature lacks", [&](auto &p, auto &) { setEntry(p, weightBones, 3); }},
        {"weight bone twice", "names one twice", [&](auto &p, auto &) { setEntry(p, weightBones + 1, p.ints[weightBones]); }},
        {"vertex of 3 weights over 2 bones", "more bones than the weight has", [&](auto &p, auto &) { setEntry(p, firstVertex, 3); }},
        {"vertex weight names bone 2 of 2", "bone its weight lacks", [&](auto &p, auto &) { setEntry(p, firstVertex + 1, 2); }},
        {"weight floats past the end", "weight's floats lie beyond",
         [](auto &p, auto &r) { setEntry(p, r.weight + 1, static_cast<int>(p.floats.size()) - 11); }},
        {"polygon on the weighted mesh's weight", "share integer entries",
         [](auto &p, auto &r) { setEntry(p, r.polygon + 3, static_cast<int>(r.weight)); }},
    };
    expectRefused(testing::kArmatureJson, *fromJson, cases, at);
    EXPECT_EQ(BinaryDataParser().parseDragonBonesData(nullptr, 0), nullptr);
}

const TimelineData *timelineOf(const std::map<std::string, std::vector<TimelineData *>> &byName, const char *name,
                               TimelineType type) {
    for (const TimelineData *timeline : byName.at(name)) {
        if (timeline->type == type) {
            return timeline;
        }
    }
    std::abort();
}

void setFrame(testing::DbbinParts &p, std::size_t at, int value) { p.frames[at] = static_cast<int16_t>(value); }
void setFrameInt(testing::DbbinParts &p, std::size_t at, int value) { p.frameInts[at] = static_cast<int16_t>(value); }

TEST(BinaryDataParserRefuses, BrokenTimelinesGiveNullWithTheirReason) {
    const DataPtr fromJson = parseJson(testing::kAnimatedJson);
    ASSERT_NE(fromJson, nullptr);
    const AnimationData &all = *fromJson->getArmature("rig")->getAnimation("all");
    const auto &tl = fromJson->timelineArray;
    const std::size_t translate = timelineOf(all.boneTimelines, "arm", TimelineType::BoneTranslate)->offset;
    const std::size_t rotate = timelineOf(all.boneTimelines, "arm", TimelineType::BoneRotate)->offset;
    // Frame and value offsets count from the animation's bases.
    const auto values = [&](const char *slot, TimelineType type) {
        return all.frameIntOffset + tl[timelineOf(all.slotTimelines, slot, type)->offset + TimelineEntry::FrameValueOffset];
    };
    const auto frame = [&](std::size_t timeline, std::size_t key) {
        return all.frameOffset + tl[timeline + TimelineEntry::FrameOffsets + key];
    };
    const std::size_t action = all.actionTimeline->offset;
    const std::size_t zOrder = all.zOrderTimeline->offset;
    const std::size_t display = timelineOf(all.slotTimelines, "body", TimelineType::SlotDisplay)->offset;
    const std::size_t color = values("body", TimelineType::SlotColor);
    // A deform timeline's value count names its record.
    const std::size_t deformTimeline = timelineOf(all.slotTimelines, "body", TimelineType::SlotDeform)->offset;
    const std::size_t deform = all.frameIntOffset + tl[deformTimeline + TimelineEntry::FrameValueCount];
    const std::size_t ik = all.frameIntOffset + tl[timelineOf(all.constraintTimelines, "reach", TimelineType::IKConstraint)->offset +
                                                   TimelineEntry::FrameValueOffset];
    const std::size_t translateValues = all.frameFloatOffset + tl[translate + TimelineEntry::FrameValueOffset];
    const int skinMesh = static_cast<int>(fromJson->getArmature("rig")->getMesh("default", "sleeve", "skin_mesh")->vertices.offset);
    const Broken cases[] = {
        {"two bases", "three entry counts",
         [&](auto &p, auto &) { animationNamed(p.header, "all")["offset"].PopBack(); }},
        {"frame base past the frames", "bases lie beyond",
         [&](auto &p, auto &) { animationNamed(p.header, "all")["offset"][2] = static_cast<int>(p.frames.size()) + 1; }},
        {"action timeline past the array", "timeline lies beyond the timeline array",
         [&](auto &p, auto &) { animationNamed(p.header, "all")["action"] = static_cast<int>(tl.size()) - 2; }},
        {"no key frames", "no key frames", [&](auto &p, auto &) { p.timelines[translate + 2] = 0; }},
        {"frame list past the array", "frame list lies beyond", [&](auto &p, auto &) { p.timelines[translate + 2] = 60000; }},
        {"one value per translate frame", "values per key frame", [&](auto &p, auto &) { p.timelines[translate + 3] = 1; }},
        {"frame past the frames", "key frame lies beyond", [&](auto &p, auto &) { p.timelines[translate + 5] = static_cast<uint16_t>(p.frames.size() - all.frameOffset); }},
        {"first position 3", "start at 0 and rise", [&](auto &p, auto &) { setFrame(p, frame(translate, 0), 3); }},
        {"positions fall", "start at 0 and rise", [&](auto &p, auto &) { setFrame(p, frame(translate, 2), 5); }},
        {"tween type 6", "unknown tween", [&](auto &p, auto &) { setFrame(p, frame(translate, 0) + 1, 6); }},
        {"easing 101", "easing outside", [&](auto &p, auto &) { setFrame(p, frame(rotate, 0) + 2, 101); }},
        {"curve samples past the frames", "tween lies beyond", [&](auto &p, auto &) { setFrame(p, frame(translate, 1) + 2, 30000); }},
        {"curve samples past the frames, counted negative", "tween lies beyond",
         [&](auto &p, auto &) { setFrame(p, frame(translate, 1) + 2, -30000); }},
        {"action 3 of 3", "action its armature lacks", [&](auto &p, auto &) { setFrame(p, frame(action, 0) + 2, 3); }},
        {"negative action count", "action frame's list", [&](auto &p, auto &) { setFrame(p, frame(action, 0) + 1, -1); }},
        {"z-order places one slot twice", "places a slot twice",
         [&](auto &p, auto &) { setFrame(p, frame(zOrder, 0) + 3, p.frames[frame(zOrder, 0) + 2]); }},
        {"z-order of 2 places for 3 slots", "neither no slot nor every slot", [&](auto &p, auto &) { setFrame(p, frame(zOrder, 0) + 1, 2); }},
        {"z-order places slot 3 of 3", "one the armature lacks", [&](auto &p, auto &) { setFrame(p, frame(zOrder, 0) + 2, 3); }},
        {"display index -2", "below -1", [&](auto &p, auto &) { setFrame(p, frame(display, 0) + 1, -2); }},
        {"colour past the colours", "colour lies beyond", [&](auto &p, auto &) { setFrameInt(p, color, static_cast<int>(p.ints.size()) - 4); }},
        {"colour past a colour block", "colour lies beyond",
         [&](auto &p, auto &) { p.colors = std::vector<int16_t>(p.ints.begin(), p.ints.begin() + p.frameInts[color] + 4); }},
        {"colour multiplier 101", "multiplier lies outside", [&](auto &p, auto &) { p.ints[static_cast<uint16_t>(p.frameInts[color])] = 101; }},
        {"colour offset 256", "multiplier lies outside", [&](auto &p, auto &) { p.ints[static_cast<uint16_t>(p.frameInts[color]) + 5] = 256; }},
        {"IK bend 2", "bend is neither", [&](auto &p, auto &) { setFrameInt(p, ik, 2); }},
        {"IK weight 101", "outside its range", [&](auto &p, auto &) { setFrameInt(p, ik + 1, 101); }},
        {"deform of another slot's mesh", "names no mesh of its slot", [&](auto &p, auto &) { setFrameInt(p, deform, skinMesh); }},
        {"deform of 2 more floats", "names no mesh of its slot", [&](auto &p, auto &) { setFrameInt(p, deform + 1, p.frameInts[deform + 1] + 2); }},
        {"deform keys more floats than its mesh has", "keys floats outside its mesh",
         [&](auto &p, auto &) { setFrameInt(p, deform + DeformEntry::ValueCount, p.frameInts[deform + DeformEntry::Count] + 1); }},
        {"deform keyed floats past the end", "floats lie beyond",
         [&](auto &p, auto &) { p.timelines[deformTimeline + TimelineEntry::FrameValueOffset] = static_cast<uint16_t>(p.frameFloats.size() - all.frameFloatOffset - 1); }},
        {"deform unkeyed floats past the end", "floats lie beyond",
         [&](auto &p, auto &) {
             setFrameInt(p, deform + DeformEntry::ValueCount, p.frameInts[deform + DeformEntry::Count] - 2);
             setFrameInt(p, deform + DeformEntry::FloatOffset, -1);
         }},
        {"translate value NaN", "not finite", [&](auto &p, auto &) { p.frameFloats[translateValues + 1] = NAN; }},
        {"one timeline listed twice", "share timeline entries",
         [&](auto &p, auto &) {
             auto &list = animationNamed(p.header, "all")["bone"]["arm"];
             list.PushBack(static_cast<int>(TimelineType::BoneTranslate), p.header.GetAllocator());
             list.PushBack(static_cast<int>(translate), p.header.GetAllocator());
         }},
        {"two timelines on one key frame", "share frame entries",
         [&](auto &p, auto &) { p.timelines[rotate + TimelineEntry::FrameOffsets] = p.timelines[translate + TimelineEntry::FrameOffsets]; }},
        {"translate listed under a slot", "type of another owner",
         [&](auto &p, auto &) {
             auto &list = animationNamed(p.header, "all")["slot"]["body"];
             list[0] = static_cast<int>(TimelineType::BoneTranslate);
         }},
        {"timeline list of odd length", "type, offset pairs",
         [&](auto &p, auto &) { animationNamed(p.header, "all")["bone"]["arm"].PopBack(); }},
    };
    expectRefused(testing::kAnimatedJson, *fromJson, cases, Records{});
}

} // namespace
} // namespace dragonBones
