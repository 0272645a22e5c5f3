#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Root.h"
#include "core/scene-graph/Scene.h"
#include "core/scene-graph/ServiceDoubles.h"

namespace ox {
namespace {

using test::Journal;

std::string activation(services::SceneInfoKind kind) { return "info.activate " + std::to_string(uint32_t(kind)); }

class SceneTest : public testing::Test {
protected:
    Journal journal;
    test::InstalledServices services{journal};
};

TEST_F(SceneTest, ASceneMadeBeforeTheRootHasNoRenderScene) {
    ASSERT_EQ(Root::getInstance(), nullptr);
    IntrusivePtr<Scene> scene(new Scene("s"));
    EXPECT_EQ(scene->getRenderScene(), nullptr);
    ASSERT_NE(scene->getSceneGlobals(), nullptr);
    EXPECT_NE(scene->getSceneGlobals()->getFogInfo(), nullptr);
    // No root and no pipeline: activation skips the settings and touches nothing.
    scene->_activate(true);
    EXPECT_TRUE(journal.calls.empty());
    EXPECT_TRUE(scene->destroy());
    OXObject::deferredDestroy();
}

TEST_F(SceneTest, LoadSetsTheSceneThroughTheTree) {
    IntrusivePtr<Scene> scene(new Scene());
    EXPECT_EQ(scene->getName(), "New Node");
    IntrusivePtr<Node> a(new Node("a"));
    IntrusivePtr<Node> b(new Node("b"));
    scene->addChild(a);
    a->addChild(b);
    int loads = 0;
    event::Listener<events::SceneLoad> listener([&] { ++loads; });
    std::vector<std::string> updated;
    for (Node *n : {a.get(), b.get()}) {
        n->on<NodeEvent::SceneUpdated>([&](Node *node, Scene *s) { updated.push_back(node->getName() + (s == scene ? "" : "?")); });
    }
    scene->_load();
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(scene->isInited());
    EXPECT_EQ(scene->getScene(), scene.get());
    EXPECT_EQ(b->getScene(), scene.get());
    EXPECT_EQ(updated, (std::vector<std::string>{"a", "b"}));
    // A node joining a loaded scene takes it over.
    IntrusivePtr<Node> late(new Node("late"));
    b->addChild(late);
    EXPECT_EQ(late->getScene(), scene.get());
}

TEST_F(SceneTest, OnBatchCreatedTakesItsPlaceAndPassesTheFlagOn) {
    IntrusivePtr<Node> holder(new Node("holder"));
    IntrusivePtr<Node> first(new Node("first"));
    IntrusivePtr<Scene> scene(new Scene());
    holder->addChild(first);
    holder->addChild(scene);
    scene->sharedBlock().siblingIndex = 7; // stale
    std::vector<std::string> calls;
    std::vector<IntrusivePtr<Node>> kids;
    for (int i = 0; i < 3; ++i) {
        kids.emplace_back(new Node(std::to_string(i)));
        scene->addChild(kids.back());
        kids.back()->on<NodeEvent::BatchCreated>(
            [&](Node *n, bool f) { calls.push_back(n->getName() + (f ? "+" : "-")); });
    }
    scene->onBatchCreated(true);
    EXPECT_EQ(scene->getSiblingIndex(), 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"0+", "1+", "2+"}));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(kids[i]->getSiblingIndex(), i);
}

class SceneWithRootTest : public SceneTest {
protected:
    void SetUp() override {
        root = std::make_unique<Root>(nullptr);
        pipeline = new test::FakeClassicPipeline(journal, false);
        ASSERT_TRUE(root->setRenderPipeline(pipeline));
        journal.calls.clear();
    }
    std::unique_ptr<Root> root;
    test::FakeClassicPipeline *pipeline{nullptr};
};

TEST_F(SceneWithRootTest, ActivationPushesTheSettingsInOrder) {
    using K = services::SceneInfoKind;
    IntrusivePtr<Scene> scene(new Scene());
    ASSERT_NE(scene->getRenderScene(), nullptr);
    EXPECT_EQ(root->getScenes().size(), 1U);
    scene->_activate(true);
    EXPECT_EQ(journal.calls,
              (std::vector<std::string>{activation(K::AMBIENT), activation(K::SKYBOX), activation(K::SHADOWS),
                                        activation(K::FOG), activation(K::OCTREE), activation(K::LIGHT_PROBES),
                                        activation(K::SKIN), activation(K::POST_SETTINGS),
                                        "scene.onGlobalPipelineStateChanged", "pipeline.onGlobalPipelineStateChanged",
                                        "scene.activate"}));

    // Scene data without light probes, skin or post settings skips those; an absent info too.
    pipeline->data.lightProbes = pipeline->data.skin = pipeline->data.postSettings = false;
    scene->getSceneGlobals()->setFogInfo(nullptr);
    journal.calls.clear();
    scene->getSceneGlobals()->activate(scene);
    EXPECT_EQ(journal.calls,
              (std::vector<std::string>{activation(K::AMBIENT), activation(K::SKYBOX), activation(K::SHADOWS),
                                        activation(K::OCTREE), "scene.onGlobalPipelineStateChanged",
                                        "pipeline.onGlobalPipelineStateChanged"}));
}

TEST_F(SceneWithRootTest, DestroyRemovesTheRenderSceneEvenWhenAlreadyDestroyed) {
    IntrusivePtr<Scene> scene(new Scene());
    IntrusivePtr<Node> child(new Node());
    scene->addChild(child);
    scene->sharedBlock().stateBits |= Node::ACTIVE_IN_HIERARCHY_BIT;
    EXPECT_TRUE(scene->destroy());
    EXPECT_FALSE(child->isActive());
    EXPECT_TRUE(root->getScenes().empty());
    EXPECT_EQ(scene->sharedBlock().stateBits & (Node::ACTIVE_BIT | Node::ACTIVE_IN_HIERARCHY_BIT), 0);
    OXObject::deferredDestroy();

    // A second scene whose base destroy fails (already destroyed) still leaves the root.
    IntrusivePtr<Scene> other(new Scene());
    other->setObjFlags(other->getObjFlags() | OXObject::DESTROYED);
    other->sharedBlock().stateBits |= Node::ACTIVE_IN_HIERARCHY_BIT;
    EXPECT_FALSE(other->destroy());
    EXPECT_TRUE(root->getScenes().empty());
    EXPECT_EQ(other->sharedBlock().stateBits & (Node::ACTIVE_BIT | Node::ACTIVE_IN_HIERARCHY_BIT), 0);
    EXPECT_TRUE(journal.has("scene.destroy"));
}

} // namespace
} // namespace ox
