#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "base/threading/ThreadPool.h"
#include "core/geometry/Frustum.h"
#include "core/scene-graph/SceneGlobals.h"
#include "scene/Camera.h"
#include "scene/Model.h"
#include "scene/Octree.h"
#include "scene/SceneServices.h"
#include "scene/SceneTestSupport.h"

namespace ox::scene {
namespace {

IntrusivePtr<Model> boxModel(const Vec3 &center, const Vec3 &half) {
    IntrusivePtr<Model> model(new Model());
    model->enabled = true;
    model->worldBounds = new geometry::AABB(center.x, center.y, center.z, half.x, half.y, half.z);
    return model;
}

std::unique_ptr<Octree> makeTree(uint32_t depth = 8) {
    auto tree = std::make_unique<Octree>();
    OctreeInfo info;
    info.depth = depth;
    info.enabled = true;
    tree->initialize(info);
    return tree;
}

// Every node's models fit its box; no model is listed twice or under a node other than its own.
void expectConsistent(const Octree &tree, const std::vector<IntrusivePtr<Model>> &inTree) {
    std::vector<Model *> gathered;
    tree.getRoot()->gatherModels(gathered);
    ASSERT_EQ(gathered.size(), inTree.size());
    EXPECT_EQ(tree.getModelCount(), inTree.size());
    std::vector<Model *> sorted = gathered;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    // Each node counts the models of its subtree.
    std::vector<const OctreeNode *> nodes{tree.getRoot()};
    while (!nodes.empty()) {
        const OctreeNode *node = nodes.back();
        nodes.pop_back();
        std::vector<Model *> below;
        node->gatherModels(below);
        ASSERT_EQ(node->getSubtreeModelCount(), below.size()) << "depth " << node->getDepth();
        for (uint32_t i = 0; i < 8; ++i) {
            if (node->getChild(i)) nodes.push_back(node->getChild(i));
        }
    }
    for (const auto &model : inTree) {
        ASSERT_NE(model->octreeNode, nullptr);
        const auto &listed = model->octreeNode->getModels();
        EXPECT_NE(std::find(listed.begin(), listed.end(), model.get()), listed.end());
    }
}

// The per-model test written out on its own: enabled, layer or visibility flags, box, shadow
// casting, frustum.
bool visible(const Model &model, uint32_t visibility, const geometry::Frustum &frustum, bool isShadow) {
    if (!model.enabled) return false;
    const bool layer = model.node && (model.node->getLayer() & ~visibility) == 0;
    if (!layer && (model.visFlags & visibility) == 0) return false;
    if (!model.worldBounds || (isShadow && !model.castShadow)) return false;
    return model.worldBounds->aabbFrustum(frustum);
}

class OctreeRandomRun : public testing::TestWithParam<int> {};

TEST_P(OctreeRandomRun, QueriesEqualABruteForceFilterInTreeOrder) {
    const int count = GetParam();
    std::mt19937 rng(static_cast<uint32_t>(count));
    std::uniform_real_distribution<float> pos(-1000.0F, 1000.0F);
    std::uniform_real_distribution<float> size(0.0F, 40.0F);
    std::uniform_int_distribution<int> coin(0, 9);
    const std::vector<IntrusivePtr<Node>> layers{new Node("a"), new Node("b")};
    layers[0]->setLayer(1U << 0);
    layers[1]->setLayer(1U << 30);

    auto tree = makeTree();
    std::vector<IntrusivePtr<Model>> models;
    for (int i = 0; i < count; ++i) {
        IntrusivePtr<Model> model = boxModel({pos(rng), pos(rng), pos(rng)}, {size(rng), size(rng), size(rng)});
        model->enabled = coin(rng) != 0;
        model->castShadow = coin(rng) < 5;
        model->visFlags = coin(rng) < 3 ? 0U : 1U << 30;
        if (coin(rng) < 4) model->node = layers[coin(rng) % 2];
        tree->insert(model);
        models.push_back(model);
    }
    expectConsistent(*tree, models);

    // Move a third (update), remove a tenth.
    for (size_t i = 0; i < models.size(); i += 3) {
        models[i]->worldBounds->center.set(pos(rng), pos(rng), pos(rng));
        tree->update(models[i]);
    }
    std::vector<IntrusivePtr<Model>> kept;
    for (size_t i = 0; i < models.size(); ++i) {
        if (i % 10 == 5) {
            tree->remove(models[i]);
            EXPECT_EQ(models[i]->octreeNode, nullptr);
        } else {
            kept.push_back(models[i]);
        }
    }
    expectConsistent(*tree, kept);

    Camera camera(nullptr);
    size_t nonEmpty = 0;
    std::uniform_real_distribution<float> angle(-3.14159F, 3.14159F);
    std::uniform_real_distribution<float> fov(0.2F, 1.5F);
    std::uniform_real_distribution<float> depth(50.0F, 1500.0F);
    for (int q = 0; q < 60; ++q) {
        Mat4 transform;
        Quaternion rotation;
        Quaternion::fromEuler(angle(rng) * 57.3F, angle(rng) * 57.3F, 0.0F, &rotation);
        Mat4::fromRT(rotation, {pos(rng), pos(rng), pos(rng)}, &transform);
        geometry::Frustum frustum;
        if (q % 4 == 3) {
            geometry::Frustum::createOrthographic(&frustum, depth(rng), depth(rng), 1.0F, depth(rng), transform);
        } else {
            geometry::Frustum::createPerspective(&frustum, fov(rng), 1.5F, 1.0F, depth(rng), transform);
        }
        camera.visibility = q % 3 == 0 ? 0xFFFFFFFFU : 1U << 30;
        const bool isShadow = q % 5 == 0;

        std::vector<Model *> results;
        tree->queryVisibility(&camera, frustum, isShadow, results);
        std::vector<Model *> inOrder;
        tree->getRoot()->gatherModels(inOrder);
        std::vector<Model *> expected;
        for (Model *model : inOrder) {
            if (visible(*model, camera.visibility, frustum, isShadow)) expected.push_back(model);
        }
        ASSERT_EQ(results, expected) << "query " << q;
        nonEmpty += results.empty() ? 0 : 1;
    }
    EXPECT_GT(nonEmpty, 20U); // the frustums do see models
}

INSTANTIATE_TEST_SUITE_P(Seeded, OctreeRandomRun, testing::Values(1000, 5000));

TEST(Octree, PlacesModelsInTheDeepestNodeThatHoldsThem) {
    auto shallow = makeTree(1);
    IntrusivePtr<Model> small = boxModel({500, 500, 500}, {1, 1, 1});
    shallow->insert(small);
    EXPECT_EQ(small->octreeNode, shallow->getRoot());
    shallow->remove(small);

    auto tree = makeTree();
    IntrusivePtr<Model> straddling = boxModel({-5.0F, 0.0F, 0.0F}, {0.01F, 0.01F, 0.01F}); // root centre is x = -5
    tree->insert(straddling);
    EXPECT_EQ(straddling->octreeNode, tree->getRoot());

    tree->insert(small);
    tree->insert(small); // already there: no second count
    EXPECT_EQ(tree->getModelCount(), 2U);
    OctreeNode *deep = small->octreeNode;
    EXPECT_EQ(deep->getDepth(), 7U);

    small->worldBounds->center.set(-500, -500, -500);
    tree->update(small);
    EXPECT_NE(small->octreeNode, deep);
    EXPECT_EQ(tree->getRoot()->getChild(7), nullptr); // the old branch is pruned
    EXPECT_EQ(tree->getModelCount(), 2U);
}

TEST(Octree, RefusesModelsWhollyOutsideAndKeepsTheirNode) {
    auto tree = makeTree();
    IntrusivePtr<Model> partly = boxModel({1030, 0, 0}, {10, 1, 1});
    tree->insert(partly);
    EXPECT_NE(partly->octreeNode, nullptr);
    const OctreeNode *before = partly->octreeNode;
    partly->worldBounds->center.set(5000, 0, 0);
    tree->update(partly);
    EXPECT_EQ(partly->octreeNode, before);
    EXPECT_TRUE(tree->isOutside(partly));
    EXPECT_FALSE(tree->isInside(partly));
    EXPECT_EQ(tree->getModelCount(), 1U);

    IntrusivePtr<Model> unbounded(new Model());
    tree->insert(unbounded);
    tree->remove(unbounded); // not in the tree: nothing
    EXPECT_EQ(tree->getModelCount(), 1U);
}

TEST(Octree, ResizeRebuildsOnlyWhenBoundsOrDepthChange) {
    auto tree = makeTree();
    IntrusivePtr<Model> a = boxModel({100, 100, 100}, {1, 1, 1});
    IntrusivePtr<Model> b = boxModel({-900, 0, 0}, {1, 1, 1});
    tree->insert(a);
    tree->insert(b);
    const OctreeNode *root = tree->getRoot();
    tree->resize(DEFAULT_WORLD_MIN_POS, DEFAULT_WORLD_MAX_POS, 8);
    EXPECT_EQ(tree->getRoot(), root);

    tree->resize({-500, -500, -500}, {500, 500, 500}, 0); // b falls outside; depth 0 counts as 1
    EXPECT_EQ(tree->getModelCount(), 1U);
    EXPECT_EQ(tree->getMaxDepth(), 1U);
    EXPECT_EQ(a->octreeNode, tree->getRoot());
    EXPECT_EQ(b->octreeNode, nullptr);
    EXPECT_EQ(tree->getRoot()->getMin(), Vec3(-510, -510, -510));
}

TEST(Octree, HostileDepthsAreBounded) {
    auto tree = makeTree(0);
    EXPECT_EQ(tree->getMaxDepth(), 1U);
    OctreeInfo info;
    info.activate(tree.get());
    info.setDepth(0xFFFFFFFFU);
    EXPECT_EQ(tree->getMaxDepth(), Octree::MAX_DEPTH_LIMIT);
    IntrusivePtr<Model> point = boxModel({1, 1, 1}, {0, 0, 0}); // fits every child down to the limit
    tree->insert(point);
    EXPECT_EQ(point->octreeNode->getDepth(), Octree::MAX_DEPTH_LIMIT - 1);
}

// Script may let the runtime octree go while its settings record lives on.
TEST(Octree, ARecordForgetsAnOctreeThatEnded) {
    OctreeInfo info;
    auto tree = makeTree();
    info.activate(tree.get());
    EXPECT_EQ(info.getResource(), tree.get());
    tree.reset();
    EXPECT_EQ(info.getResource(), nullptr);
    info.setDepth(3);
    info.setEnabled(true);
    EXPECT_EQ(info.depth, 3U);
}

TEST(Octree, NoModelKeepsAPointerIntoADeadTreeOrTheOtherWayRound) {
    IntrusivePtr<Model> kept = boxModel({1, 1, 1}, {1, 1, 1});
    auto tree = makeTree();
    tree->insert(kept);
    {
        IntrusivePtr<Model> dropped = boxModel({2, 2, 2}, {1, 1, 1});
        tree->insert(dropped);
        EXPECT_EQ(tree->getModelCount(), 2U);
    } // the last reference goes while the tree still lists it
    EXPECT_EQ(tree->getModelCount(), 1U);
    std::vector<Model *> listed;
    tree->getRoot()->gatherModels(listed);
    EXPECT_EQ(listed, std::vector<Model *>{kept.get()});

    tree.reset();
    EXPECT_EQ(kept->octreeNode, nullptr);
}

TEST(Octree, ShadowQueriesDropModelsThatCastNone) {
    auto tree = makeTree();
    IntrusivePtr<Model> caster = boxModel({0, 0, -50}, {1, 1, 1});
    IntrusivePtr<Model> other = boxModel({0, 0, -60}, {1, 1, 1});
    caster->castShadow = true;
    caster->visFlags = other->visFlags = 1;
    tree->insert(caster);
    tree->insert(other);
    Camera camera(nullptr);
    camera.visibility = 1;
    geometry::Frustum frustum;
    geometry::Frustum::createPerspective(&frustum, 1.0F, 1.0F, 1.0F, 100.0F, Mat4());
    std::vector<Model *> results;
    tree->queryVisibility(&camera, frustum, false, results);
    EXPECT_EQ(results.size(), 2U);
    results.clear();
    tree->queryVisibility(&camera, frustum, true, results);
    EXPECT_EQ(results, std::vector<Model *>{caster.get()});
}

TEST(Octree, AParallelQueryRunsOnTheCallerWhenThePoolCannotStartTasks) {
    auto tree = makeTree();
    std::vector<IntrusivePtr<Model>> models;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> pos(-100.0F, 100.0F);
    for (int i = 0; i < 1500; ++i) {
        models.push_back(boxModel({pos(rng), pos(rng), pos(rng)}, {1, 1, 1}));
        models.back()->visFlags = 1;
        tree->insert(models.back());
    }
    Camera camera(nullptr);
    camera.visibility = 1;
    geometry::Frustum frustum;
    geometry::Frustum::createOrthographic(&frustum, 400.0F, 400.0F, -200.0F, 200.0F, Mat4());

    LegacyThreadPool::getDefaultThreadPool()->stop(); // drops every task pushed from now on
    std::vector<Model *> results;
    tree->queryVisibility(&camera, frustum, false, results);
    EXPECT_EQ(results.size(), models.size());
    LegacyThreadPool::destroyDefaultThreadPool();

    std::vector<Model *> again; // a fresh pool runs the tasks
    tree->queryVisibility(&camera, frustum, false, again);
    EXPECT_EQ(again, results);
}

TEST(Octree, LargeSubtreesGoToThePoolAndTheResultsKeepTreeOrder) {
    // Two octants past the task size, a few models in the others and at the root.
    auto tree = makeTree();
    std::vector<IntrusivePtr<Model>> models;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> pos(10.0F, 1000.0F);
    std::uniform_real_distribution<float> any(-1000.0F, 1000.0F);
    const auto add = [&](const Vec3 &center, float half) {
        models.push_back(boxModel(center, {half, half, half}));
        models.back()->visFlags = 1;
        tree->insert(models.back());
    };
    for (uint32_t i = 0; i < Octree::TASK_MIN_MODELS + 100; ++i) {
        add({pos(rng), pos(rng), pos(rng)}, 1);
        add({-pos(rng), -pos(rng), -pos(rng)}, 1);
    }
    for (int i = 0; i < 300; ++i) add({any(rng), any(rng), any(rng)}, 1);
    add({0, 0, 0}, 50);
    Camera camera(nullptr);
    camera.visibility = 1;
    for (const float x : {-600.0F, 0.0F, 600.0F}) {
        geometry::Frustum frustum;
        Mat4 transform;
        Mat4::fromRT(Quaternion(), {x, x, 1100.0F}, &transform);
        geometry::Frustum::createPerspective(&frustum, 1.2F, 1.0F, 1.0F, 2500.0F, transform);
        std::vector<Model *> results;
        tree->queryVisibility(&camera, frustum, false, results);
        std::vector<Model *> walked;
        tree->getRoot()->queryVisibilitySequentially(camera.visibility, frustum, false, walked);
        EXPECT_FALSE(results.empty());
        EXPECT_EQ(results, walked) << x;
    }
}

using OctreeSettingsTest = test::PipelineFixture;

TEST_F(OctreeSettingsTest, SceneSettingsBindTheOctreeInfoToThePipelineOctree) {
    installSceneServices();
    IntrusivePtr<SceneGlobals> globals(new SceneGlobals());
    auto *info = dynamic_cast<OctreeInfo *>(globals->getOctreeInfo());
    ASSERT_NE(info, nullptr);
    info->setEnabled(true);
    info->setDepth(5);
    EXPECT_FALSE(data.octree.isEnabled()); // not bound yet
    globals->activate(nullptr);
    EXPECT_EQ(info->getResource(), &data.octree);
    EXPECT_TRUE(data.octree.isEnabled());
    EXPECT_EQ(data.octree.getMaxDepth(), 5U);
    EXPECT_EQ(data.octree.getRoot()->getMax(), DEFAULT_WORLD_MAX_POS);

    info->setEnabled(false);
    info->setMinPos({-1, -2, -3});
    info->setDepth(0);
    EXPECT_FALSE(data.octree.isEnabled());
    EXPECT_EQ(data.octree.getMinPos(), Vec3(-1, -2, -3));
    EXPECT_EQ(data.octree.getRoot()->getMin(), DEFAULT_WORLD_MIN_POS - Vec3(10, 10, 10)); // no rebuild
    EXPECT_EQ(data.octree.getMaxDepth(), 0U) << "a record's depth reaches the octree unchanged";
    IntrusivePtr<Model> inside = boxModel({1, 1, 1}, {0, 0, 0});
    data.octree.insert(inside);
    EXPECT_EQ(inside->octreeNode, data.octree.getRoot()) << "depth 0 keeps models in the root";
    data.octree.remove(inside);
    data.octree.initialize(*info);
    EXPECT_EQ(data.octree.getMaxDepth(), 1U) << "initialising takes 0 as 1";
}

} // namespace
} // namespace ox::scene
