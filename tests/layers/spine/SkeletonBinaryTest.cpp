#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "SkelWriter.h"
#include "SpineTestSupport.h"
#include "spine/Bone.h"
#include "spine/BoneData.h"
#include "spine/ConstraintData.h"
#include "spine/EventData.h"
#include "spine/MeshAttachment.h"
#include "spine/PathAttachment.h"
#include "spine/RegionAttachment.h"
#include "spine/Skeleton.h"
#include "spine/SkeletonBinary.h"
#include "spine/SkeletonData.h"
#include "spine/SkeletonJson.h"
#include "spine/Skin.h"
#include "spine/Slot.h"
#include "spine/SlotData.h"

namespace spine::test {
namespace {

using SkeletonBinaryTest = SpineTest;

DataPtr readJsonFixture(const std::string &file) {
    FixtureLoader loader;
    SkeletonJson json(&loader);
    const std::string text = readFixture(file);
    return DataPtr(json.readSkeletonData(text.data(), text.size()));
}

DataPtr readSkel(const std::vector<uint8_t> &bytes, String *error = nullptr, float scale = 1) {
    FixtureLoader loader;
    SkeletonBinary binary(&loader);
    binary.setScale(scale);
    DataPtr data(binary.readSkeletonData(bytes.data(), static_cast<int>(bytes.size())));
    if (error != nullptr) {
        *error = binary.getError();
    }
    return data;
}

// A minimal file: header, no nonessential data, the given string table, then `body`.
std::vector<uint8_t> minimalSkel(const std::vector<uint8_t> &body, const std::vector<const char *> &strings = {}) {
    std::vector<uint8_t> out;
    putString(out, "hash");
    putString(out, "3.8.99");
    for (int i = 0; i < 4; ++i) {
        putFloat(out, 0);
    }
    out.push_back(0);
    putVarint(out, static_cast<int32_t>(strings.size()));
    for (const char *s : strings) {
        putString(out, s);
    }
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// One root bone, then the rest of the body.
std::vector<uint8_t> rootBone() {
    std::vector<uint8_t> out;
    putVarint(out, 1);
    putString(out, "root");
    for (float v : {0.f, 0.f, 0.f, 1.f, 1.f, 0.f, 0.f, 0.f}) {
        putFloat(out, v);
    }
    putVarint(out, 0);
    out.push_back(0);
    return out;
}

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto &p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

std::vector<uint8_t> bytes(std::initializer_list<uint8_t> b) { return std::vector<uint8_t>(b); }

TEST_F(SkeletonBinaryTest, VarintsStringsAndTheStringTable) {
    // An event whose name comes from the string table and whose int is a 5-byte zigzag varint.
    std::vector<uint8_t> event;
    putVarint(event, 1);                  // one event
    putVarint(event, 2);                  // name: table entry 2
    putVarint(event, INT32_MIN, false);   // 5 bytes
    putFloat(event, 2.5f);
    putVarint(event, 1);                  // string: empty
    putVarint(event, 0);                  // audio: none
    const std::vector<uint8_t> noBones = bytes({0, 0, 0, 0, 0, 0, 0});
    std::vector<uint8_t> file = minimalSkel(concat({noBones, event, bytes({0})}), {"first", "second"});
    ASSERT_EQ(std::vector<uint8_t>(event.begin() + 2, event.begin() + 7), bytes({0xff, 0xff, 0xff, 0xff, 0x0f}));
    String error;
    DataPtr data = readSkel(file, &error);
    ASSERT_NE(data, nullptr) << error.buffer();
    EXPECT_STREQ(data->getVersion().buffer(), "3.8.99");
    const EventData &e = *data->getEvents()[0];
    EXPECT_STREQ(e.getName().buffer(), "second");
    EXPECT_EQ(e.getIntValue(), INT32_MIN);
    EXPECT_EQ(e.getFloatValue(), 2.5f);
    EXPECT_FALSE(e.getStringValue().isNull());
    EXPECT_TRUE(e.getStringValue().isEmpty());
    EXPECT_TRUE(e.getAudioPath().isNull());

    // The same with a 6-byte varint, and with a table index past the table.
    std::vector<uint8_t> longVarint = file;
    const size_t at = file.size() - 1 - event.size() + 2; // the animation count ends the file
    longVarint[at + 4] = 0x8f;
    longVarint.insert(longVarint.begin() + static_cast<long>(at) + 5, 0x00);
    EXPECT_EQ(readSkel(longVarint, &error), nullptr);
    EXPECT_NE(std::string(error.buffer()).find("longer than 5 bytes"), std::string::npos) << error.buffer();
    std::vector<uint8_t> badRef = file;
    badRef[at - 1] = 3;
    EXPECT_EQ(readSkel(badRef, &error), nullptr);
    EXPECT_NE(std::string(error.buffer()).find("string-table index"), std::string::npos) << error.buffer();
}

// Compares the setup data two readers produced.
void expectSameData(SkeletonData &a, SkeletonData &b) {
    ASSERT_EQ(a.getBones().size(), b.getBones().size());
    for (size_t i = 0; i < a.getBones().size(); ++i) {
        BoneData &x = *a.getBones()[i], &y = *b.getBones()[i];
        EXPECT_EQ(x.getName(), y.getName());
        EXPECT_EQ(x.getParent() == nullptr ? -1 : x.getParent()->getIndex(),
                  y.getParent() == nullptr ? -1 : y.getParent()->getIndex());
        EXPECT_EQ(x.getRotation(), y.getRotation());
        EXPECT_EQ(x.getX(), y.getX());
        EXPECT_EQ(x.getShearY(), y.getShearY());
        EXPECT_EQ(x.getLength(), y.getLength());
        EXPECT_EQ(x.getTransformMode(), y.getTransformMode());
        EXPECT_EQ(x.isSkinRequired(), y.isSkinRequired());
    }
    ASSERT_EQ(a.getSlots().size(), b.getSlots().size());
    for (size_t i = 0; i < a.getSlots().size(); ++i) {
        SlotData &x = *a.getSlots()[i], &y = *b.getSlots()[i];
        EXPECT_EQ(x.getName(), y.getName());
        EXPECT_EQ(x.getBoneData().getIndex(), y.getBoneData().getIndex());
        EXPECT_EQ(x.getAttachmentName(), y.getAttachmentName());
        EXPECT_EQ(x.getBlendMode(), y.getBlendMode());
        EXPECT_NEAR(x.getColor().a, y.getColor().a, 1e-6);
        EXPECT_EQ(x.hasDarkColor(), y.hasDarkColor());
    }
    ASSERT_EQ(a.getSkins().size(), b.getSkins().size());
    EXPECT_EQ(a.getDefaultSkin() == nullptr, b.getDefaultSkin() == nullptr);
    for (size_t i = 0; i < a.getSkins().size(); ++i) {
        Skin &x = *a.getSkins()[i];
        Skin *y = b.findSkin(x.getName());
        ASSERT_NE(y, nullptr) << x.getName().buffer();
        EXPECT_EQ(x.getBones().size(), y->getBones().size());
        EXPECT_EQ(x.getConstraints().size(), y->getConstraints().size());
        size_t count = 0;
        for (auto it = x.getAttachments(); it.hasNext(); ++count) {
            Skin::AttachmentMap::Entry &entry = it.next();
            Attachment *other = y->getAttachment(entry._slotIndex, entry._name);
            ASSERT_NE(other, nullptr) << entry._name.buffer();
            EXPECT_EQ(entry._attachment->getName(), other->getName());
            ASSERT_TRUE(entry._attachment->getRTTI().isExactly(other->getRTTI())) << entry._name.buffer();
            if (entry._attachment->getRTTI().instanceOf(VertexAttachment::rtti)) {
                auto *va = static_cast<VertexAttachment *>(entry._attachment);
                auto *vb = static_cast<VertexAttachment *>(other);
                EXPECT_EQ(va->getWorldVerticesLength(), vb->getWorldVerticesLength());
                ASSERT_EQ(va->getVertices().size(), vb->getVertices().size());
                for (size_t v = 0; v < va->getVertices().size(); ++v) {
                    EXPECT_EQ(va->getVertices()[v], vb->getVertices()[v]);
                }
                ASSERT_EQ(va->getBones().size(), vb->getBones().size());
                EXPECT_EQ((va->getDeformAttachment() == va), (vb->getDeformAttachment() == vb));
            }
            if (entry._attachment->getRTTI().isExactly(MeshAttachment::rtti)) {
                auto *ma = static_cast<MeshAttachment *>(entry._attachment);
                auto *mb = static_cast<MeshAttachment *>(other);
                EXPECT_EQ(ma->getTriangles().size(), mb->getTriangles().size());
                EXPECT_EQ(ma->getHullLength(), mb->getHullLength());
                EXPECT_EQ(ma->getEdges().size(), mb->getEdges().size());
                EXPECT_EQ(ma->getParentMesh() == nullptr, mb->getParentMesh() == nullptr);
                EXPECT_EQ(ma->getPath(), mb->getPath());
            }
            if (entry._attachment->getRTTI().isExactly(RegionAttachment::rtti)) {
                auto *ra = static_cast<RegionAttachment *>(entry._attachment);
                auto *rb = static_cast<RegionAttachment *>(other);
                for (size_t v = 0; v < 8; ++v) {
                    EXPECT_EQ(ra->getOffset()[v], rb->getOffset()[v]);
                }
                EXPECT_EQ(ra->getPath(), rb->getPath());
            }
        }
        EXPECT_GT(count + (x.getBones().size() > 0 ? 1 : 0) + x.getConstraints().size(), 0u);
    }
    ASSERT_EQ(a.getIkConstraints().size(), b.getIkConstraints().size());
    for (size_t i = 0; i < a.getIkConstraints().size(); ++i) {
        EXPECT_EQ(a.getIkConstraints()[i]->getBendDirection(), b.getIkConstraints()[i]->getBendDirection());
        EXPECT_EQ(a.getIkConstraints()[i]->getOrder(), b.getIkConstraints()[i]->getOrder());
        EXPECT_EQ(a.getIkConstraints()[i]->getSoftness(), b.getIkConstraints()[i]->getSoftness());
    }
    ASSERT_EQ(a.getTransformConstraints().size(), b.getTransformConstraints().size());
    for (size_t i = 0; i < a.getTransformConstraints().size(); ++i) {
        EXPECT_EQ(a.getTransformConstraints()[i]->getOffsetShearY(), b.getTransformConstraints()[i]->getOffsetShearY());
        EXPECT_EQ(a.getTransformConstraints()[i]->isLocal(), b.getTransformConstraints()[i]->isLocal());
    }
    ASSERT_EQ(a.getPathConstraints().size(), b.getPathConstraints().size());
    for (size_t i = 0; i < a.getPathConstraints().size(); ++i) {
        EXPECT_EQ(a.getPathConstraints()[i]->getTarget()->getIndex(), b.getPathConstraints()[i]->getTarget()->getIndex());
        EXPECT_EQ(a.getPathConstraints()[i]->getSpacingMode(), b.getPathConstraints()[i]->getSpacingMode());
    }
    ASSERT_EQ(a.getEvents().size(), b.getEvents().size());
    for (size_t i = 0; i < a.getEvents().size(); ++i) {
        EXPECT_EQ(a.getEvents()[i]->getName(), b.getEvents()[i]->getName());
        EXPECT_EQ(a.getEvents()[i]->getAudioPath(), b.getEvents()[i]->getAudioPath());
        EXPECT_EQ(a.getEvents()[i]->getVolume(), b.getEvents()[i]->getVolume());
    }
}

constexpr const char *kFixtures[] = {"inherit", "attachments", "constraints", "animations", "animated-constraints"};

std::vector<uint8_t> readBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(SkeletonBinaryTest, JsonToSkelToDataGivesTheSameData) {
    for (const char *name : kFixtures) {
        SCOPED_TRACE(name);
        DataPtr fromJson = readJsonFixture(std::string(name) + ".json");
        ASSERT_NE(fromJson, nullptr);
        // Animations are written from the JSON: the data keeps Bézier curves only as samples.
        rapidjson::Document doc;
        doc.Parse(readFixture(std::string(name) + ".json").c_str());
        const rapidjson::Value *animations = doc.HasMember("animations") ? &doc["animations"] : nullptr;
        const std::vector<uint8_t> skel = writeSkel(*fromJson, true, animations);
        String error;
        DataPtr fromSkel = readSkel(skel, &error);
        ASSERT_NE(fromSkel, nullptr) << error.buffer();
        expectSameData(*fromJson, *fromSkel);
        EXPECT_EQ(fromSkel->getAnimations().size(), fromJson->getAnimations().size());
        EXPECT_EQ(writeSkel(*fromSkel, true, animations), skel); // nothing lost on the way back
        // The committed copy is what the reference runtime read (tools/spine-oracle).
        EXPECT_EQ(readBytes(std::string(OX_SPINE_FIXTURES) + "/" + name + ".skel"), skel)
            << "rewrite the fixture: OX_SPINE_WRITE_SKEL=1 and rerun the oracle script";
        if (std::getenv("OX_SPINE_WRITE_SKEL") != nullptr) {
            std::ofstream(std::string(OX_SPINE_FIXTURES) + "/" + name + ".skel", std::ios::binary)
                .write(reinterpret_cast<const char *>(skel.data()), static_cast<std::streamsize>(skel.size()));
        }
    }
}

TEST_F(SkeletonBinaryTest, ReferenceRuntimeReadsOurSkelToTheSamePose) {
    rapidjson::Document doc;
    doc.Parse(readFixture("expected.json").c_str());
    ASSERT_TRUE(doc.HasMember("binary"));
    for (const auto &c : doc["binary"].GetArray()) {
        const std::string file = c["file"].GetString();
        SCOPED_TRACE(file);
        DataPtr data = readSkel(readBytes(std::string(OX_SPINE_FIXTURES) + "/" + file));
        ASSERT_NE(data, nullptr);
        const size_t counts[] = {data->getBones().size(),
                                 data->getSlots().size(),
                                 data->getIkConstraints().size(),
                                 data->getTransformConstraints().size(),
                                 data->getPathConstraints().size(),
                                 data->getSkins().size(),
                                 data->getEvents().size()};
        const auto &expectedCounts = c["counts"];
        ASSERT_EQ(expectedCounts.Size(), 7u);
        for (rapidjson::SizeType k = 0; k < 7; ++k) {
            EXPECT_EQ(counts[k], expectedCounts[k].GetUint()) << k;
        }
        Skeleton skeleton(data.get());
        skeleton.updateWorldTransform();
        const auto &bones = c["expected"]["bones"];
        ASSERT_EQ(bones.Size(), skeleton.getBones().size());
        for (rapidjson::SizeType i = 0; i < bones.Size(); ++i) {
            const Bone &bone = *skeleton.getBones()[i];
            // The reference leaves bones of inactive skins unposed, and a one-anchor path
            // turns its followers to NaN where ours leaves them where they were.
            if (bones[i]["m"][0].IsNull()) {
                continue;
            }
            const float m[6] = {bone.a, bone.b, bone.c, bone.d, bone.worldX, bone.worldY};
            for (rapidjson::SizeType k = 0; k < 6; ++k) {
                EXPECT_NEAR(m[k], bones[i]["m"][k].GetDouble(), 1e-3);
            }
        }
        const auto &slots = c["expected"]["slots"];
        for (rapidjson::SizeType i = 0; i < slots.Size(); ++i) {
            Slot &slot = *skeleton.getDrawOrder()[i];
            EXPECT_STREQ(slot.getData().getName().buffer(), slots[i]["name"].GetString());
            if (slot.getAttachment() != nullptr && slots[i]["vertices"].Size() > 0 &&
                slot.getAttachment()->getRTTI().instanceOf(VertexAttachment::rtti)) {
                Vector<float> world;
                static_cast<VertexAttachment *>(slot.getAttachment())->computeWorldVertices(slot, world);
                ASSERT_EQ(world.size(), slots[i]["vertices"].Size());
                for (rapidjson::SizeType k = 0; k < slots[i]["vertices"].Size(); ++k) {
                    EXPECT_NEAR(world[k], slots[i]["vertices"][k].GetDouble(), 1e-3);
                }
            }
        }
    }
}

TEST_F(SkeletonBinaryTest, EveryTruncationIsRefused) {
    DataPtr fromJson = readJsonFixture("attachments.json");
    const std::vector<uint8_t> skel = writeSkel(*fromJson);
    for (size_t n = 0; n < skel.size(); ++n) {
        const std::vector<uint8_t> cut(skel.begin(), skel.begin() + static_cast<long>(n));
        String error;
        ASSERT_EQ(readSkel(cut, &error), nullptr) << n;
        ASSERT_FALSE(error.isEmpty()) << n;
    }
}

TEST_F(SkeletonBinaryTest, RefusesWrongCountsAndIndices) {
    std::vector<uint8_t> twoBones = rootBone();
    twoBones[0] = 2;
    putString(twoBones, "child");
    putVarint(twoBones, 1); // parent index 1: itself
    const std::vector<uint8_t> slotOnBone5 = concat({rootBone(), bytes({1}), [] {
                                                         std::vector<uint8_t> s;
                                                         putString(s, "slot");
                                                         putVarint(s, 5);
                                                         return s;
                                                     }()});
    std::vector<uint8_t> hugeCount;
    putVarint(hugeCount, 0x7fffffff);
    const struct {
        std::vector<uint8_t> body;
        const char *error;
    } cases[] = {
        {twoBones, "index is out of range"},
        {slotOnBone5, "index is out of range"},
        {hugeCount, "count exceeds the data left"},
        {concat({rootBone(), bytes({0, 1})}), "count exceeds"},           // an IK constraint with no bytes
        {concat({rootBone(), bytes({0, 0, 0, 0, 1, 0})}), "index is out of range"}, // default skin: slot 0 of none
        {concat({rootBone(), bytes({0, 0, 0, 0, 0, 1, 7})}), "string-table index"}, // a skin named past the table
    };
    for (const auto &c : cases) {
        String error;
        const std::vector<uint8_t> file = minimalSkel(c.body);
        EXPECT_EQ(readSkel(file, &error), nullptr) << c.error;
        EXPECT_NE(std::string(error.isNull() ? "" : error.buffer()).find(c.error), std::string::npos)
            << "wanted " << c.error << ", gave " << (error.isNull() ? "(null)" : error.buffer());
    }
}

TEST_F(SkeletonBinaryTest, RefusesOtherSpineVersions) {
    std::vector<uint8_t> file;
    putString(file, "hash");
    putString(file, "4.0.64");
    String error;
    EXPECT_EQ(readSkel(file, &error), nullptr);
    EXPECT_STREQ(error.buffer(), "unsupported Spine version: 4.0.64");
}

TEST_F(SkeletonBinaryTest, MissingFileAndScale) {
    FixtureLoader loader;
    SkeletonBinary binary(&loader);
    EXPECT_EQ(binary.readSkeletonDataFile(OX_SPINE_FIXTURES "/none.skel"), nullptr);
    EXPECT_FALSE(binary.getError().isEmpty());
    binary.setScale(0.5f);
    DataPtr data(binary.readSkeletonDataFile(OX_SPINE_FIXTURES "/attachments.skel"));
    ASSERT_NE(data, nullptr) << binary.getError().buffer();
    EXPECT_TRUE(binary.getError().isEmpty());
    EXPECT_FLOAT_EQ(data->findBone("body")->getLength(), 20);
    auto *trail = static_cast<PathAttachment *>(data->getDefaultSkin()->getAttachment(6, "trail"));
    EXPECT_FLOAT_EQ(trail->getLengths()[0], 15);
}

} // namespace
} // namespace spine::test
