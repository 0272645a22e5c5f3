#include <gtest/gtest.h>

#include <cmath>

#include "scene/Camera.h"
#include "scene/LODGroup.h"
#include "scene/Model.h"

namespace ox::scene {
namespace {

IntrusivePtr<LODData> level(float threshold) {
    IntrusivePtr<LODData> lod(new LODData());
    lod->screenUsagePercentage = threshold;
    return lod;
}

// A camera whose vertical projection scale is 1, placed at the origin.
Camera &projectingCamera(Camera &camera, CameraProjection projection) {
    camera.projectionType = projection;
    camera.matProj.m[5] = -1.0F; // only its size counts
    camera.node = new Node("eye");
    return camera;
}

TEST(LODGroup, TheFirstLevelTheUsageReachesIsVisible) {
    LODGroup group;
    Camera camera(nullptr);
    projectingCamera(camera, CameraProjection::ORTHO);
    EXPECT_EQ(group.getVisibleLODLevel(&camera), -1); // no node: usage 0
    EXPECT_EQ(group.getWorldSpaceSize(), 0.0F);

    group.node = new Node("group");
    for (float t : {0.5F, 0.25F, 0.1F}) group.insertLOD(group.getLodCount(), level(t));
    struct Case {
        float objectSize; // orthographic usage = size / 2
        int8_t expected;
    };
    for (const Case &c : {Case{0.6F, 1}, Case{0.1F, -1}, Case{0.5F, 1}, Case{2.0F, 0}}) {
        group.objectSize = c.objectSize;
        EXPECT_EQ(group.getVisibleLODLevel(&camera), c.expected) << c.objectSize;
    }
    EXPECT_EQ(group.getVisibleLODLevel(nullptr), -1);
    // An empty (null) level counts with a new level's threshold (1): usage 1 reaches it.
    group.insertLOD(0, nullptr);
    group.objectSize = 2.0F;
    EXPECT_EQ(group.getVisibleLODLevel(&camera), 0);
    group.objectSize = 0.6F;
    EXPECT_EQ(group.getVisibleLODLevel(&camera), 2);
}

TEST(LODGroup, PerspectiveUsageTruncatesTheDistance) {
    LODGroup group;
    Camera camera(nullptr);
    projectingCamera(camera, CameraProjection::PERSPECTIVE);
    group.node = new Node("group");
    group.node->setPosition({0, 0, -10.9F});
    group.node->setScale({-3, 2, 1}); // the largest absolute axis counts
    group.objectSize = 2.0F;
    EXPECT_FLOAT_EQ(group.getScreenUsagePercentage(camera), 6.0F / 20.0F);
    EXPECT_FLOAT_EQ(LODGroup::distanceToScreenUsagePercentage(camera, 10.9F, 6.0F), static_cast<float>(6.0 / 21.8));
    EXPECT_EQ(group.getWorldSpaceSize(), 6.0F);

    group.node->setPosition({0, 0, -0.5F}); // closer than one unit: infinite usage
    EXPECT_TRUE(std::isinf(group.getScreenUsagePercentage(camera)));
    group.node->setPosition({0, 0, std::nanf("")}); // no distance at all: no usage
    EXPECT_EQ(group.getScreenUsagePercentage(camera), 0.0F);
}

TEST(LODGroup, LevelEditsKeepOrderAndTakeEmptyLevels) {
    LODGroup group;
    IntrusivePtr<LODData> a = level(0.5F);
    IntrusivePtr<LODData> b = level(0.2F);
    IntrusivePtr<LODData> c = level(0.1F);
    group.insertLOD(0, a);
    group.insertLOD(5, c); // past the end: appended
    group.insertLOD(1, b);
    group.insertLOD(0, nullptr); // an empty level, listed where it was put
    ASSERT_EQ(group.getLodCount(), 4);
    EXPECT_EQ(group.lodDataArray[0], nullptr);
    EXPECT_EQ(group.lodDataArray[2], b);
    EXPECT_EQ(group.lodDataArray[3], c);

    group.updateLOD(4, a); // out of range: unchanged
    group.updateLOD(2, nullptr);
    EXPECT_EQ(group.lodDataArray[2], nullptr);
    group.updateLOD(2, c);
    EXPECT_EQ(group.lodDataArray[2], c);
    group.eraseLOD(200);
    group.eraseLOD(0);
    group.eraseLOD(0);
    EXPECT_EQ(group.getLodCount(), 2);
    group.clearLODs();
    EXPECT_EQ(group.getLodCount(), 0);

    IntrusivePtr<Model> m1(new Model());
    IntrusivePtr<Model> m2(new Model());
    a->addModel(m1);
    a->addModel(m2);
    a->addModel(m1);
    a->addModel(nullptr);
    a->eraseModel(m1); // first occurrence only
    ASSERT_EQ(a->models.size(), 3U);
    EXPECT_EQ(a->models[0], m2);
    EXPECT_EQ(a->models[1], m1);
    EXPECT_EQ(a->models[2], nullptr) << "an empty entry is kept as given";
    a->eraseModel(nullptr);
    EXPECT_EQ(a->models.size(), 2U);
}

TEST(LODGroup, LockChangesAreFlaggedUntilReset) {
    LODGroup group;
    group.lockLODLevels({1, 2});
    EXPECT_TRUE(group.isLockLevelChanged());
    group.resetLockChangeFlag();
    group.lockLODLevels({1, 2});
    EXPECT_FALSE(group.isLockLevelChanged());
    group.lockLODLevels({1, 256}); // stored as 0, never equal to 256
    EXPECT_TRUE(group.isLockLevelChanged());
    EXPECT_EQ(group.getLockedLODLevels(), (std::vector<uint8_t>{1, 0}));
    group.resetLockChangeFlag();
    group.lockLODLevels({1, 256});
    EXPECT_TRUE(group.isLockLevelChanged());
}

} // namespace
} // namespace ox::scene
