#include "SpineTestSupport.h"

#include <fstream>
#include <sstream>

#include "spine/BoundingBoxAttachment.h"
#include "spine/ClippingAttachment.h"
#include "spine/PathAttachment.h"
#include "spine/PointAttachment.h"
#include "spine/Slot.h"
#include "spine/VertexAttachment.h"
#include "spine/Skeleton.h"
#include "spine/SkeletonJson.h"

namespace spine {

// The runtime asks the engine for its extension; the tests count through theirs.
SpineExtension *getDefaultExtension() { return &test::counting(); }

namespace test {

CountingExtension &counting() {
    static auto *extension = new CountingExtension(); // outlives every static that frees through it
    return *extension;
}

RegionAttachment *FixtureLoader::newRegionAttachment(Skin &, const String &name, const String &) {
    ++made;
    auto *a = new (__FILE__, __LINE__) RegionAttachment(name);
    a->setUVs(0, 0, 0.5f, 0.4f, false); // the reference page: 50x40 of 100x100
    a->setRegionWidth(50);
    a->setRegionHeight(40);
    a->setRegionOriginalWidth(60);
    a->setRegionOriginalHeight(50);
    a->setRegionOffsetX(4);
    a->setRegionOffsetY(6);
    return a;
}

MeshAttachment *FixtureLoader::newMeshAttachment(Skin &, const String &name, const String &) {
    ++made;
    auto *a = new (__FILE__, __LINE__) MeshAttachment(name);
    a->setRegionU2(1);
    a->setRegionV2(1);
    return a;
}

BoundingBoxAttachment *FixtureLoader::newBoundingBoxAttachment(Skin &, const String &name) {
    ++made;
    return new (__FILE__, __LINE__) BoundingBoxAttachment(name);
}

PathAttachment *FixtureLoader::newPathAttachment(Skin &, const String &name) {
    ++made;
    return new (__FILE__, __LINE__) PathAttachment(name);
}

PointAttachment *FixtureLoader::newPointAttachment(Skin &, const String &name) {
    ++made;
    return new (__FILE__, __LINE__) PointAttachment(name);
}

ClippingAttachment *FixtureLoader::newClippingAttachment(Skin &, const String &name) {
    ++made;
    return new (__FILE__, __LINE__) ClippingAttachment(name);
}

void DataDeleter::operator()(SkeletonData *d) const { delete d; }

std::string readFixture(const std::string &name) {
    std::ifstream in(std::string(OX_SPINE_FIXTURES) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void expectNearList(const rapidjson::Value &expected, const float *actual, size_t count, float tolerance,
                    const std::string &what) {
    ASSERT_EQ(expected.Size(), count) << what;
    for (size_t i = 0; i < count; ++i) {
        EXPECT_NEAR(actual[i], expected[static_cast<rapidjson::SizeType>(i)].GetDouble(), tolerance)
            << what << " [" << i << "]";
    }
}

void slotWorldVertices(Slot &slot, Vector<float> &world) {
    Attachment *attachment = slot.getAttachment();
    const RTTI &type = attachment->getRTTI();
    if (type.isExactly(RegionAttachment::rtti)) {
        world.setSize(8, 0);
        static_cast<RegionAttachment *>(attachment)->computeWorldVertices(slot.getBone(), world, 0);
    } else if (type.isExactly(PointAttachment::rtti)) {
        auto *point = static_cast<PointAttachment *>(attachment);
        world.setSize(3, 0);
        point->computeWorldPosition(slot.getBone(), world[0], world[1]);
        world[2] = point->computeWorldRotation(slot.getBone());
    } else {
        auto *va = static_cast<VertexAttachment *>(attachment);
        world.setSize(va->getWorldVerticesLength(), 0);
        va->computeWorldVertices(slot, world);
    }
}

Loaded::Loaded(const std::string &file, float scale, bool isText) {
    SkeletonJson json(&loader);
    json.setScale(scale);
    const std::string text = isText ? file : readFixture(file);
    data = json.readSkeletonData(text.data(), text.size());
    if (data != nullptr) {
        skeleton = new Skeleton(data);
    }
}

Loaded::~Loaded() {
    delete skeleton;
    delete data;
}

} // namespace test
} // namespace spine
