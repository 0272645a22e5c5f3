// Clustered light culling on the recording device: work-group sizes, the packed light records,
// when the bounds are rebuilt, and which cameras are culled.

#include <gmock/gmock.h>

#include <vector>

#include "DeferredFixture.h"
#include "renderer/pipeline/deferred/ClusterLightCulling.h"
#include "scene/PunctualLights.h"

namespace ox::pipeline::test {
namespace {

constexpr auto COMPUTE = static_cast<gfx::Feature>(4);

class ClusterLightCullingTest : public DeferredRecordingTest {
protected:
    void SetUp() override {
        DeferredRecordingTest::SetUp();
        device->setFeature(COMPUTE, true);
        device->caps().maxComputeWorkGroupInvocations = 1024;
    }
    void TearDown() override {
        lights.clear();
        nodes.clear();
        DeferredRecordingTest::TearDown();
    }
    void startClustered() { start(false, 14, {}, true); }
    ClusterLightCulling *culling() { return pipeline().getClusterLightCulling(); }
    Node *nodeAt(const Vec3 &position) {
        nodes.emplace_back(new Node());
        nodes.back()->setPosition(position);
        return nodes.back();
    }
    void addPoints(int count) {
        for (int i = 0; i < count; ++i) {
            IntrusivePtr<scene::PointLight> light(new scene::PointLight());
            light->initialize();
            light->setNode(nodeAt(Vec3(0.1F * static_cast<float>(i), 0.5F, 0)));
            light->setRange(1.0F);
            world.renderScene->addPointLight(light);
            lights.emplace_back(light);
        }
    }
    size_t dispatchesOfFrame() {
        device->log().clear();
        frame();
        return device->log().count("CommandBuffer.dispatch");
    }

    std::vector<IntrusivePtr<Node>> nodes;
    std::vector<IntrusivePtr<scene::Light>> lights;
};

TEST_F(ClusterLightCullingTest, WorkGroupDepthFollowsTheInvocationLimit) {
    start();
    struct Case {
        uint32_t invocations;
        uint32_t depth;
        uint32_t groups;
    };
    for (const Case c : {Case{255, 1, 24}, Case{256, 2, 12}, Case{511, 2, 12}, Case{512, 4, 6}}) {
        device->caps().maxComputeWorkGroupInvocations = c.invocations;
        ClusterLightCulling culling(&pipeline());
        culling.initialize(device);
        ASSERT_TRUE(culling.isInitialized());
        EXPECT_EQ(culling.getWorkGroupDepth(), c.depth) << c.invocations;
        EXPECT_EQ(culling.getBuildingDispatchInfo().groupCountZ, c.groups) << c.invocations;
        EXPECT_EQ(culling.getCullingDispatchInfo().groupCountZ, c.groups) << c.invocations;
    }
    device->setFeature(COMPUTE, false);
    ClusterLightCulling without(&pipeline());
    without.initialize(device);
    EXPECT_FALSE(without.isInitialized());
}

TEST_F(ClusterLightCullingTest, LightCapacityGrowsByPowersOfTwo) {
    startClustered();
    ASSERT_NE(culling(), nullptr);
    addPoints(4); // with the world's point light: five
    frame();
    EXPECT_EQ(culling()->getVisibleLights().size(), 5U);
    EXPECT_EQ(culling()->getLightCapacity(), 8U);
    EXPECT_EQ(culling()->getLightData()[15], 5.0F);
    addPoints(3);
    frame();
    EXPECT_EQ(culling()->getLightCapacity(), 8U);
    addPoints(1);
    frame();
    EXPECT_EQ(culling()->getLightCapacity(), 16U);
    EXPECT_EQ(culling()->getLightData()[15], 9.0F);
}

TEST_F(ClusterLightCullingTest, SpotRecordCarriesItsConeAndDirection) {
    startClustered();
    world.pointNode->setPosition(Vec3(0, 0, 200));
    IntrusivePtr<scene::SpotLight> spot(new scene::SpotLight());
    spot->initialize();
    Node *node = nodeAt(Vec3(0, 2, 0));
    node->setRotationFromEuler(-90, 0, 0);
    spot->setNode(node);
    spot->setRange(3.0F);
    spot->setSpotAngle(1.0F);
    world.renderScene->addSpotLight(spot);
    lights.emplace_back(spot);
    frame();
    ASSERT_EQ(culling()->getVisibleLights().size(), 1U);
    const auto &r = culling()->getLightData();
    EXPECT_EQ(r[3], 2.0F);
    EXPECT_FLOAT_EQ(r[10], spot->spotAngle);
    EXPECT_FLOAT_EQ(r[12], spot->direction.x);
    EXPECT_FLOAT_EQ(r[13], spot->direction.y);
    EXPECT_FLOAT_EQ(r[14], spot->direction.z);
}

// Build, reset and cull dispatch on a rebuild; reset and cull otherwise.
TEST_F(ClusterLightCullingTest, BoundsAreRebuiltWhenTheyMayBeStale) {
    startClustered();
    EXPECT_EQ(dispatchesOfFrame(), 3U); // first frame
    EXPECT_EQ(dispatchesOfFrame(), 2U); // nothing changed
    world.camera->setFov(1.0F);
    EXPECT_EQ(dispatchesOfFrame(), 3U); // projection changed
    EXPECT_EQ(dispatchesOfFrame(), 2U);
    world.camera->setViewport(Rect(0.0F, 0.25F, 1.0F, 0.75F));
    world.camera->setViewport(Rect(0.25F, 0.25F, 1.0F, 0.75F)); // same size, moved
    EXPECT_EQ(dispatchesOfFrame(), 3U);
    EXPECT_EQ(dispatchesOfFrame(), 2U);
    world.camera->setViewport(Rect(0.0F, 0.25F, 1.0F, 0.75F));
    EXPECT_EQ(dispatchesOfFrame(), 3U); // the tiles moved though the projection did not
    world.pointNode->setPosition(Vec3(0, 0, 200));
    EXPECT_EQ(dispatchesOfFrame(), 0U); // no light: no passes, the pool may free the bounds
    world.pointNode->setPosition(Vec3(1.2F, 0.8F, 1.2F));
    EXPECT_EQ(dispatchesOfFrame(), 3U);
}

TEST_F(ClusterLightCullingTest, OnlyTheFirstCameraOfAFrameIsCulled) {
    startClustered();
    IntrusivePtr<scene::Camera> second = addCamera("second", Vec3(3, 2, 3));
    const auto frames = frame({world.camera.get(), second.get()});
    ASSERT_EQ(frames.size(), 2U);
    auto hasClusterPasses = [](const std::vector<PassRecord> &passes) {
        for (const auto &p : passes) {
            if (p.name == "clusterBuildPass" || p.name == "clusterCullingPass") return true;
        }
        return false;
    };
    EXPECT_TRUE(hasClusterPasses(frames[0]));
    EXPECT_FALSE(hasClusterPasses(frames[1]));
}

} // namespace
} // namespace ox::pipeline::test
