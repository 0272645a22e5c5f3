#include "gi/light-probe/LightProbeInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProbeClouds.h"
#include "core/scene-graph/Node.h"
#include "core/scene-graph/Scene.h"

namespace ox::gi {
namespace {

using NodePtr = IntrusivePtr<Node>;

const std::vector<Vec3> CORNERS = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};

TEST(LightProbeInfo, NodesAreListedOnce) {
    IntrusivePtr<LightProbeInfo> info(new LightProbeInfo());
    NodePtr a(new Node("a"));
    NodePtr b(new Node("b"));
    EXPECT_FALSE(info->isUniqueNode());
    EXPECT_FALSE(info->addNode(nullptr));
    EXPECT_TRUE(info->addNode(a));
    EXPECT_FALSE(info->addNode(a));
    EXPECT_TRUE(info->isUniqueNode());
    EXPECT_TRUE(info->addNode(b));
    EXPECT_FALSE(info->isUniqueNode());
    NodePtr unlisted(new Node("never listed"));
    EXPECT_FALSE(info->removeNode(unlisted));
    EXPECT_TRUE(info->removeNode(a));
    ASSERT_EQ(info->getNodes().size(), 1U);
    EXPECT_EQ(info->getNodes()[0].node.get(), b.get());
}

TEST(LightProbeInfo, UpdateTakesOnlyTheNodesTranslation) {
    IntrusivePtr<LightProbeInfo> info(new LightProbeInfo());
    LightProbes resource;
    info->activate(nullptr, &resource);
    NodePtr parent(new Node("parent"));
    NodePtr node(new Node("probes"));
    parent->addChild(node);
    parent->setPosition({10, 0, 0});
    node->setRotationFromEuler(0, 90, 0);
    node->setScale({3, 3, 3});
    info->addNode(node);
    std::vector<Vec3> relative{{1, 0, 0}};
    for (size_t i = 1; i < CORNERS.size(); ++i) relative.push_back(CORNERS[i] * 5.0F);
    info->syncData(node, relative);
    info->update();
    ASSERT_NE(info->getData(), nullptr);
    EXPECT_EQ(resource.data.get(), info->getData()); // shared with the resource
    EXPECT_EQ(info->getData()->probes[0].position, Vec3(11, 0, 0));
    EXPECT_FALSE(info->getData()->tetrahedrons.empty());
    EXPECT_FALSE(resource.empty());

    // update(false) moves the probes but keeps the cells.
    const auto cells = info->getData()->tetrahedrons.size();
    parent->setPosition({20, 0, 0});
    info->update(false);
    EXPECT_EQ(info->getData()->probes[0].position, Vec3(21, 0, 0));
    EXPECT_EQ(info->getData()->tetrahedrons.size(), cells);
    EXPECT_EQ(info->getData()->tetrahedrons[0].sphere.center.x < 15.0F, true);
}

TEST(LightProbeInfo, FewerThanFourProbesEmptyTheData) {
    IntrusivePtr<LightProbeInfo> info(new LightProbeInfo());
    std::vector<NodePtr> nodes;
    for (int i = 0; i < 3; ++i) {
        nodes.emplace_back(new Node(std::to_string(i)));
        info->addNode(nodes.back());
    }
    info->syncData(nodes[0], CORNERS);
    info->update();
    ASSERT_FALSE(info->getData()->empty());
    for (int i = 0; i < 3; ++i) info->syncData(nodes[i], {{float(i), 0, 0}});
    info->update();
    EXPECT_TRUE(info->getData()->probes.empty());
    EXPECT_TRUE(info->getData()->tetrahedrons.empty());
}

TEST(LightProbeInfo, SettingsReachTheResourceOnlyWhenTheyChange) {
    IntrusivePtr<LightProbeInfo> info(new LightProbeInfo());
    LightProbes resource;
    EXPECT_EQ(resource.giSamples, 1024U);
    info->setGiScale(3.0F); // before activation: the info only
    EXPECT_EQ(resource.giScale, 1.0F);
    info->activate(nullptr, &resource);
    EXPECT_EQ(resource.giScale, 3.0F);

    resource.giSamples = 7; // an equal value does not touch the resource
    info->setGiSamples(1024);
    EXPECT_EQ(resource.giSamples, 7U);
    info->setGiSamples(64);
    EXPECT_EQ(resource.giSamples, 64U);
    info->setRawGiScale(5.0F);
    EXPECT_EQ(resource.giScale, 3.0F);
    info->setShowConvex(true);
    EXPECT_TRUE(resource.showConvex);

    IntrusivePtr<LightProbesData> data(new LightProbesData());
    info->setData(data);
    EXPECT_EQ(resource.data.get(), data.get());
    info->setData(nullptr);
    EXPECT_EQ(resource.data.get(), nullptr);
}

struct SceneData final : services::PipelineSceneData {
    bool hasLightProbes() const override { return true; }
    bool hasSkin() const override { return false; }
    bool hasPostSettings() const override { return false; }
    services::Model *getEnabledSkyboxModel() const override { return nullptr; }
    LightProbes *getLightProbes() override { return withProbes ? &probes : nullptr; }
    bool withProbes{true};
    LightProbes probes;
};

TEST(LightProbeInfo, ActivationThroughTheSceneDataSharesTheData) {
    IntrusivePtr<LightProbeInfo> info(new LightProbeInfo());
    IntrusivePtr<LightProbesData> shared(new LightProbesData());
    info->setBounces(5);
    info->setData(shared);
    SceneData without;
    without.withProbes = false;
    info->activate(without, nullptr); // nothing to bind: stays unbound
    EXPECT_EQ(info->getResource(), nullptr);
    SceneData data;
    info->activate(data, nullptr);
    EXPECT_EQ(info->getResource(), &data.probes);
    EXPECT_EQ(data.probes.bounces, 5U);
    EXPECT_EQ(data.probes.data.get(), shared.get());
    EXPECT_EQ(shared->getRefCount(), 3U); // ours, the info's, the resource's
}

TEST(LightProbeInfo, BakeNotificationsReachEveryNodeParentFirst) {
    IntrusivePtr<Scene> scene(new Scene("scene"));
    NodePtr a(new Node("a"));
    NodePtr a1(new Node("a1"));
    NodePtr b(new Node("b"));
    scene->addChild(a);
    a->addChild(a1);
    scene->addChild(b);
    std::vector<std::string> order;
    for (Node *n : {static_cast<Node *>(scene.get()), a.get(), a1.get(), b.get()}) {
        n->on<NodeEvent::LightProbeBakingChanged>([&order](Node *self) { order.push_back(self->getName()); });
    }
    IntrusivePtr<LightProbeInfo> info(new LightProbeInfo());
    LightProbes resource;
    info->activate(scene, &resource);
    info->onProbeBakeFinished();
    EXPECT_EQ(order, (std::vector<std::string>{"scene", "a", "a1", "b"}));

    info->addNode(a);
    info->syncData(a, CORNERS);
    info->update();
    for (auto &p : info->getData()->probes) p.coefficients.assign(9, Vec3(1, 1, 1));
    ASSERT_TRUE(info->getData()->hasCoefficients());
    order.clear();
    info->onProbeBakeCleared();
    EXPECT_FALSE(info->getData()->hasCoefficients());
    EXPECT_EQ(order.size(), 4U);
}

} // namespace
} // namespace ox::gi
