#include <gtest/gtest.h>

#include "base/Ptr.h"
#include "core/assets/Skeleton.h"

namespace ox {
namespace {

TEST(SkeletonTest, HashOfTheBindPoseText) {
    IntrusivePtr<Skeleton> empty = new Skeleton();
    EXPECT_EQ(empty->getHash(), 666U);
    EXPECT_TRUE(empty->getInverseBindposes().empty());

    IntrusivePtr<Skeleton> identity = new Skeleton();
    identity->setBindposes({Mat4{}});
    EXPECT_EQ(identity->getHash(), 660016434U);
    identity->setBindposes({Mat4{}, Mat4{}});
    EXPECT_EQ(identity->getHash(), 660016434U) << "cached";
    identity->setHash(0);
    EXPECT_NE(identity->getHash(), 660016434U) << "recomputed once the cache is cleared";
}

TEST(SkeletonTest, InverseBindPosesAndValidation) {
    Mat4 scale;
    scale.m[0] = 2;
    Mat4 singular;
    singular.m[5] = 0;
    IntrusivePtr<Skeleton> skeleton = new Skeleton();
    skeleton->setBindposes({scale, singular});
    const auto &inverse = skeleton->getInverseBindposes();
    ASSERT_EQ(inverse.size(), 2U);
    EXPECT_FLOAT_EQ(inverse[0].m[0], 0.5F);
    EXPECT_EQ(inverse[1].m[5], 0.0F) << "a singular pose stays as it is";
    EXPECT_FALSE(skeleton->validate()) << "no joints";
    skeleton->setJoints({"root"});
    EXPECT_TRUE(skeleton->validate());
}

} // namespace
} // namespace ox
