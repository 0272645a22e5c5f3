#include <gtest/gtest.h>

#include <utility>

#include "core/scene-graph/JointTransform.h"
#include "core/scene-graph/Node.h"

namespace ox {
namespace {

using NodePtr = IntrusivePtr<Node>;
using JointPtr = IntrusivePtr<IJointTransform>;

struct Skeleton {
    NodePtr root{new Node("root")};
    NodePtr hip{new Node("hip")};
    NodePtr left{new Node("left")};
    NodePtr right{new Node("right")};
    Skeleton() {
        root->addChild(hip);
        hip->addChild(left);
        hip->addChild(right);
        root->setPosition(Vec3(100, 0, 0)); // above the chain: never part of a joint matrix
        hip->setPosition(Vec3(0, 1, 0));
        left->setPosition(Vec3(-1, 0, 0));
        right->setPosition(Vec3(1, 0, 0));
        Node::resetChangedFlags();
    }
    ~Skeleton() {
        for (Node *n : {root.get(), hip.get(), left.get(), right.get()}) deleteTransform(n, root);
    }
};

TEST(JointTransformTest, ChainsShareTheirCommonAncestors) {
    Skeleton s;
    EXPECT_EQ(getTransform(s.root, s.root), nullptr);
    JointPtr left = getTransform(s.left, s.root);
    JointPtr right = getTransform(s.right, s.root);
    ASSERT_TRUE(left && right);
    EXPECT_EQ(left->parent, right->parent);
    EXPECT_EQ(left->parent->node, s.hip.get());
    EXPECT_EQ(left->parent->parent, nullptr); // the chain stops below the root
    EXPECT_EQ(getTransform(s.left, s.root), left.get());

    const Mat4 world = getWorldMatrix(left, 1);
    EXPECT_FLOAT_EQ(world.m[12], -1);
    EXPECT_FLOAT_EQ(world.m[13], 1);
    EXPECT_TRUE(getWorldMatrix(nullptr, 1).isIdentity());
}

TEST(JointTransformTest, StampsDecideWhatIsRecomputed) {
    Skeleton s;
    JointPtr left = getTransform(s.left, s.root);
    getWorldMatrix(left, 4);
    // A change script made without invalidation shows whether the cache recomputed.
    s.left->setPositionForJS(-2, 0, 0);
    struct Case {
        int32_t stamp;
        float expectX;
    };
    // Stamp 5 reuses what stamp 4 validated; 5 again as well; 7 is two frames later: recompute.
    for (Case c : {Case{5, -1}, Case{5, -1}, Case{7, -2}}) {
        EXPECT_FLOAT_EQ(getWorldMatrix(left, c.stamp).m[12], c.expectX) << c.stamp;
    }
    // A node changed in this flag version is recomputed whatever its stamp.
    s.hip->setPosition(Vec3(0, 3, 0));
    EXPECT_FLOAT_EQ(getWorldMatrix(left, 7).m[13], 3);
}

TEST(JointTransformTest, AWalkComputesAMovedJointOnceForEverythingBelowIt) {
    Skeleton s;
    JointPtr left = getTransform(s.left, s.root);
    JointPtr right = getTransform(s.right, s.root);
    getWorldMatrix(left, 1);
    s.hip->setPosition(Vec3(0, 2, 0));
    // A second change that sets no new flag shows whether the hip was computed again.
    const auto hipMovesAgainAfterLeft = [&] {
        const float leftY = getWorldMatrix(left, 2).m[13];
        s.hip->setPositionForJS(0, 5, 0);
        const float rightY = getWorldMatrix(right, 2).m[13];
        s.hip->setPositionForJS(0, 2, 0);
        return std::pair<float, float>{leftY, rightY};
    };
    {
        const JointWalk walk;
        EXPECT_EQ(hipMovesAgainAfterLeft(), (std::pair<float, float>{2, 2})) << "the right joint reuses the hip";
    }
    // Outside a walk a moved node is computed at every call.
    EXPECT_EQ(hipMovesAgainAfterLeft(), (std::pair<float, float>{2, 5}));
}

TEST(JointTransformTest, DeletedAndDyingTransformsLeaveTheTable) {
    Skeleton s;
    JointPtr left = getTransform(s.left, s.root);
    deleteTransform(s.left, s.root);
    JointPtr again = getTransform(s.left, s.root);
    EXPECT_NE(again, left); // a new chain: the old entries were forgotten
    EXPECT_NE(again->parent, left->parent);

    // The last holder lets go: the table must not keep the freed transform.
    again = nullptr;
    JointPtr fresh = getTransform(s.left, s.root);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->node, s.left.get());
    EXPECT_FLOAT_EQ(getWorldMatrix(fresh, 1).m[12], -1);
}

} // namespace
} // namespace ox
