#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/scene-graph/Node.h"
#include "support/CaptureStdout.h"

namespace ox {
namespace {

using NodePtr = IntrusivePtr<Node>;

void expectNear(const Mat4 &a, const Mat4 &b, float tolerance, const std::string &what) {
    for (int i = 0; i < 16; ++i) {
        ASSERT_NEAR(a.m[i], b.m[i], tolerance * std::max(1.0F, std::fabs(b.m[i]))) << what << " element " << i;
    }
}

Mat4 localMatrix(Node *n) {
    Mat4 m;
    Mat4::fromRTS(n->getRotation(), n->getPosition(), n->getScale(), &m);
    return m;
}

// parent × local computed afresh, top-down.
Mat4 referenceWorld(Node *n) {
    std::vector<Node *> chain;
    for (Node *p = n; p; p = p->getParent()) chain.push_back(p);
    Mat4 world;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) world = world * localMatrix(*it);
    return world;
}

TEST(NodeTransformTest, WorldMatricesFollowRandomEditsOfALargeTree) {
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> unit(-1.0F, 1.0F);
    std::uniform_real_distribution<float> scale(0.5F, 1.5F);
    std::vector<NodePtr> nodes;
    nodes.push_back(NodePtr(new Node("root")));
    for (int i = 1; i < 1000; ++i) {
        nodes.push_back(NodePtr(new Node("n")));
        nodes[std::uniform_int_distribution<int>(0, i - 1)(rng)]->addChild(nodes.back());
    }
    for (int round = 0; round < 20; ++round) {
        for (int edit = 0; edit < 50; ++edit) {
            Node *n = nodes[std::uniform_int_distribution<size_t>(0, nodes.size() - 1)(rng)];
            switch (std::uniform_int_distribution<int>(0, 4)(rng)) {
                case 0: n->setPosition(Vec3(unit(rng) * 10, unit(rng) * 10, unit(rng) * 10)); break;
                case 1: n->setRotationFromEuler(unit(rng) * 180, unit(rng) * 180, unit(rng) * 180); break;
                case 2: n->setScale(Vec3(scale(rng), scale(rng), scale(rng))); break;
                case 3: n->getWorldMatrix(); break; // reads between edits leave parts clean
                default: {
                    // Re-parent onto a random node outside the subtree (refused otherwise).
                    Node *p = nodes[std::uniform_int_distribution<size_t>(0, nodes.size() - 1)(rng)];
                    if (!p->isChildOf(n)) n->setParent(p);
                }
            }
        }
        for (size_t i = 0; i < nodes.size(); i += round % 2 ? 1 : 7) {
            expectNear(nodes[i]->getWorldMatrix(), referenceWorld(nodes[i]), 1e-4F, "round " + std::to_string(round));
        }
    }
    // World position and scale (the scale taken out of the matrix only when asked for) are the
    // reference matrix's translation and column lengths.
    for (size_t i = 0; i < nodes.size(); i += 7) {
        Node *n = nodes[i];
        const Mat4 ref = referenceWorld(n);
        const Vec3 scale = n->getWorldScale();
        const Vec3 position = n->getWorldPosition();
        for (int c = 0; c < 3; ++c) {
            const float length = std::sqrt(ref.m[c * 4] * ref.m[c * 4] + ref.m[c * 4 + 1] * ref.m[c * 4 + 1] +
                                           ref.m[c * 4 + 2] * ref.m[c * 4 + 2]);
            EXPECT_NEAR((&scale.x)[c], length, 1e-3F * length) << "node " << i << " axis " << c;
            EXPECT_NEAR((&position.x)[c], ref.m[12 + c], 1e-3F * std::max(1.0F, std::fabs(ref.m[12 + c])));
        }
    }
}

float rotationDistance(const Quaternion &a, const Quaternion &b) {
    return 1.0F - std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
}

// The world rotation a matrix-only read leaves to later is the one the chain gives.
TEST(NodeTransformTest, WorldRotationReadAfterMatrixReads) {
    NodePtr a(new Node("a"));
    NodePtr b(new Node("b"));
    NodePtr c(new Node("c"));
    a->addChild(b);
    b->addChild(c);
    a->setRotationFromEuler(0, 0, 30);
    b->setRotationFromEuler(45, 0, 0);
    c->setRotationFromEuler(0, 60, 0);
    Quaternion expected;
    Quaternion::multiply(a->getRotation(), b->getRotation(), &expected);
    expected.multiply(c->getRotation());
    c->getWorldMatrix();
    EXPECT_LT(rotationDistance(c->getWorldRotation(), expected), 1e-6F);

    // A scale-only change above does not recompute the world rotation (even a shearing one),
    // also when the rotation was never read in between.
    b->setRotationFromEuler(10, 0, 0);
    c->getWorldMatrix();
    a->setScale(Vec3(1, 3, 1));
    c->getWorldMatrix();
    Quaternion::multiply(a->getRotation(), b->getRotation(), &expected);
    expected.multiply(c->getRotation());
    EXPECT_LT(rotationDistance(c->getWorldRotation(), expected), 1e-6F);
    a->setScale(Vec3(1, 1, 1));

    // World-space operations read it too.
    c->rotate(Quaternion(Vec3::UNIT_Z, 0.5F), NodeSpace::WORLD);
    Quaternion turned;
    Quaternion::multiply(Quaternion(Vec3::UNIT_Z, 0.5F), expected, &turned);
    EXPECT_LT(rotationDistance(c->getWorldRotation(), turned), 1e-5F);
    Mat4 rt = c->getWorldRT();
    Quaternion fromRT;
    rt.getRotation(&fromRT);
    EXPECT_LT(rotationDistance(fromRT, turned), 1e-5F);
}

TEST(NodeTransformTest, LocalSettersSkipNearlyEqualValuesAndRaiseTheirEvents) {
    NodePtr n(new Node());
    n->getWorldMatrix();
    n->sharedBlock().eventMask = 1;
    std::vector<std::string> events;
    n->on<NodeEvent::TransformChanged>([&](Node *, TransformBit b) { events.push_back("T" + std::to_string(uint32_t(b))); });
    n->on<NodeEvent::LocalPositionUpdated>([&](Node *, float, float, float) { events.push_back("P"); });
    n->on<NodeEvent::LocalRotationUpdated>([&](Node *, float, float, float, float) { events.push_back("R"); });
    n->on<NodeEvent::LocalScaleUpdated>([&](Node *, float, float, float) { events.push_back("S"); });

    n->setPositionInternal(5e-6F, 0, 0, false); // within 1e-5 of 0
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(n->sharedBlock().transformFlags, 0U);
    n->setPositionInternal(1, 0, 0, true); // script already knows: no LocalPositionUpdated
    n->setScaleInternal(2, 2, 2, false);
    n->setRotationInternal(0, 0, 0, 1, false); // unchanged
    n->setRotationFromEuler(0, 0, 0);          // never compared
    EXPECT_EQ(events, (std::vector<std::string>{"T1", "T4", "S", "T2", "R"}));
    EXPECT_EQ(n->sharedBlock().transformFlags, 7U);

    events.clear();
    n->sharedBlock().eventMask = 0;
    n->setPositionInternal(std::nanf(""), 0, 0, false); // NaN never equals
    n->setPositionInternal(std::nanf(""), 0, 0, false);
    EXPECT_EQ(events, (std::vector<std::string>{"P", "P"}));
}

TEST(NodeTransformTest, WorldSettersConvertThroughTheParent) {
    NodePtr parent(new Node("p"));
    NodePtr child(new Node("c"));
    parent->addChild(child);
    parent->setPosition(Vec3(10, 0, 0));
    parent->setRotationFromEuler(0, 90, 0);
    parent->setScale(Vec3(2, 2, 2));
    child->setWorldPosition(1, 2, 3);
    const Vec3 &wp = child->getWorldPosition();
    EXPECT_NEAR(wp.x, 1, 1e-4);
    EXPECT_NEAR(wp.y, 2, 1e-4);
    EXPECT_NEAR(wp.z, 3, 1e-4);
    Quaternion q;
    Quaternion::fromEuler(30, 0, 0, &q);
    child->setWorldRotation(q);
    const Quaternion &wr = child->getWorldRotation();
    EXPECT_NEAR(std::fabs(wr.x * q.x + wr.y * q.y + wr.z * q.z + wr.w * q.w), 1.0, 1e-4);
    child->setWorldScale(3, 3, 3);
    EXPECT_NEAR(child->getWorldScale().x, 3, 1e-4);
    EXPECT_NEAR(child->getScale().x, 1.5, 1e-4);

    // inverseTransformPoint undoes the chain below the root.
    const Vec3 local = child->inverseTransformPoint(Vec3(4, 5, 6));
    NodePtr probe(new Node());
    child->addChild(probe);
    probe->setPosition(local);
    Vec3 back = probe->getWorldPosition();
    // The root's own transform is not undone, so compare in the root's space.
    Vec3 inRoot;
    Vec3::transformInverseRTS(back, parent->getRotation(), parent->getPosition(), parent->getScale(), &inRoot);
    EXPECT_NEAR(inRoot.x, 4, 1e-3);
    EXPECT_NEAR(inRoot.y, 5, 1e-3);
    EXPECT_NEAR(inRoot.z, 6, 1e-3);
    EXPECT_EQ(parent->inverseTransformPoint(Vec3(4, 5, 6)), Vec3(4, 5, 6));
}

TEST(NodeTransformTest, WorldScaleDirtyMaskDependsOnZeroAxes) {
    struct Case {
        const char *name;
        bool withParent;
        Vec3 parentScale;
        uint32_t mask;
    };
    const Case cases[] = {
        {"no parent", false, Vec3(1, 1, 1), 4},
        {"regular parent", true, Vec3(1, 1, 1), 4},
        {"parent with a zero axis", true, Vec3(1, 0, 1), 6},
    };
    for (const Case &c : cases) {
        NodePtr parent(new Node());
        NodePtr n(new Node());
        if (c.withParent) parent->addChild(n);
        parent->setScale(c.parentScale);
        n->getWorldMatrix();
        n->sharedBlock().eventMask = 1;
        uint32_t mask = 0;
        n->on<NodeEvent::TransformChanged>([&](Node *, TransformBit b) { mask = uint32_t(b); });
        n->setWorldScale(2, 2, 2);
        EXPECT_EQ(mask, c.mask) << c.name;
    }
}

TEST(NodeTransformTest, InvalidationStopsAtSkippedAndAlreadyDirtyNodes) {
    NodePtr a(new Node());
    NodePtr b(new Node());
    NodePtr c(new Node());
    a->addChild(b);
    b->addChild(c);
    c->getWorldMatrix();
    Node::resetChangedFlags();
    b->setSkipTransformUpdate(true);
    a->setPosition(Vec3(1, 0, 0));
    EXPECT_EQ(b->sharedBlock().transformFlags, 0U);
    EXPECT_EQ(c->sharedBlock().transformFlags, 0U);
    EXPECT_EQ(c->getChangedFlags(), 0U);

    b->setSkipTransformUpdate(false);
    a->setRotationFromEuler(0, 0, 10);
    EXPECT_EQ(c->sharedBlock().transformFlags, 3U);
    EXPECT_EQ(c->getChangedFlags(), 3U);
    Node::resetChangedFlags();
    EXPECT_EQ(c->getChangedFlags(), 0U);
}

TEST(NodeTransformTest, KeepWorldReparentingPreservesTheWorldTransform) {
    NodePtr oldParent(new Node());
    NodePtr newParent(new Node());
    NodePtr n(new Node());
    oldParent->setPosition(Vec3(1, 2, 3));
    newParent->setPosition(Vec3(-5, 0, 0));
    newParent->setRotationFromEuler(0, 0, 45);
    oldParent->addChild(n);
    n->setPosition(Vec3(1, 1, 1));
    const Mat4 before = n->getWorldMatrix();
    int rtsEvents = 0;
    n->on<NodeEvent::LocalRTSUpdated>([&](Node *, float, float, float, float, float, float, float, float, float, float) {
        ++rtsEvents;
    });
    n->setParent(newParent, true);
    expectNear(n->getWorldMatrix(), before, 1e-4F, "kept world");
    EXPECT_EQ(rtsEvents, 1);

    // A singular parent cannot re-base: warning, local values unchanged.
    NodePtr flat(new Node());
    flat->setScale(Vec3(1, 0, 1));
    const Vec3 localBefore = n->getPosition();
    auto out = test::captureStdout([&] { n->setParent(flat, true); });
    EXPECT_NE(out.find("14300"), std::string::npos);
    EXPECT_EQ(n->getPosition(), localBefore);
}

TEST(NodeTransformTest, SkewOfARootNodeShearsTheWorldMatrix) {
    for (int32_t count : {0, 1}) {
        Node::skewCompCount = count;
        NodePtr n(new Node());
        n->setRotationFromEuler(0, 0, 30);
        Mat4 plain = n->getWorldMatrix();
        n->sharedBlock().skewType = 1;
        n->sharedBlock().skewX = 45;
        n->invalidateChildren(TransformBit::SKEW);
        const Mat4 &skewed = n->getWorldMatrix();
        EXPECT_NEAR(skewed.m[4], plain.m[4] + plain.m[0], 1e-5) << count;
        EXPECT_NEAR(skewed.m[5], plain.m[5] + plain.m[1], 1e-5) << count;
        EXPECT_NEAR(skewed.m[0], plain.m[0], 1e-6) << count;
    }
    Node::skewCompCount = 0;
}

TEST(NodeTransformTest, SkewedParentUnskewedMatrixIsFound) {
    Node::skewCompCount = 1;
    NodePtr parent(new Node());
    NodePtr child(new Node());
    parent->addChild(child);
    parent->setPosition(Vec3(2, 0, 0));
    child->setPosition(Vec3(0, 1, 0));
    parent->sharedBlock().skewType = 1;
    parent->sharedBlock().skewX = 30;
    Mat4 unskewed;
    EXPECT_TRUE(Node::findSkewAndGetOriginalWorldMatrix(child, &unskewed));
    EXPECT_FLOAT_EQ(unskewed.m[12], 2);
    EXPECT_FLOAT_EQ(unskewed.m[13], 1);
    // The child's position is carried through the parent's sheared matrix: x grows by tan 30°.
    EXPECT_NEAR(child->getWorldPosition().x, 2 + std::tan(3.14159265 / 6), 1e-5);
    EXPECT_NEAR(child->getWorldPosition().y, 1, 1e-5);
    NodePtr plain(new Node());
    EXPECT_FALSE(Node::findSkewAndGetOriginalWorldMatrix(plain, &unskewed));
    EXPECT_FALSE(Node::findSkewAndGetOriginalWorldMatrix(nullptr, &unskewed));
    Node::skewCompCount = 0;
}

TEST(NodeTransformTest, RotateTranslateAndLookAt) {
    NodePtr n(new Node());
    n->rotate(Quaternion(Vec3::UNIT_Z, 3.14159265F / 2), NodeSpace::LOCAL);
    n->translate(Vec3(1, 0, 0), NodeSpace::LOCAL); // local x now points along world y
    EXPECT_NEAR(n->getPosition().y, 1, 1e-5);
    EXPECT_NEAR(n->getAngle(), 90, 1e-3);
    n->translate(Vec3(0, 0, 2), NodeSpace::WORLD);
    EXPECT_NEAR(n->getPosition().z, 2, 1e-5);
    n->lookAt(Vec3(0, 1, -10));
    Vec3 forward(0, 0, -1);
    forward.transformQuat(n->getWorldRotation());
    EXPECT_NEAR(forward.z, -1, 1e-4);
    n->setAngle(30);
    EXPECT_NEAR(n->getAngle(), 30, 1e-4);
}

} // namespace
} // namespace ox
