// The lighting stage's light buffer: what the visible lights write and how large the buffer is
// whatever the device's uniform-buffer alignment.

#include <gmock/gmock.h>

#include <vector>

#include "DeferredFixture.h"
#include "gfx/base/GFXBuffer.h"
#include "gfx/base/GFXDescriptorSet.h"
#include "renderer/pipeline/deferred/LightingStage.h"
#include "scene/PunctualLights.h"

namespace ox::pipeline::test {
namespace {

class LightingStageTest : public DeferredRecordingTest {
protected:
    void TearDown() override {
        lights.clear();
        nodes.clear();
        DeferredRecordingTest::TearDown();
    }
    LightingStage *stage() { return static_cast<LightingStage *>(pipeline().getRenderstageByName("LightingStage")); }
    Node *nodeAt(const Vec3 &position) {
        nodes.emplace_back(new Node());
        nodes.back()->setPosition(position);
        return nodes.back();
    }
    void addSphere(const Vec3 &position) {
        IntrusivePtr<scene::SphereLight> light(new scene::SphereLight());
        light->initialize();
        light->setNode(nodeAt(position));
        light->setRange(1.0F);
        light->luminanceLDR = 0.5F;
        world.renderScene->addSphereLight(light);
        lights.emplace_back(light);
    }
    void addSpot(const Vec3 &position) {
        IntrusivePtr<scene::SpotLight> light(new scene::SpotLight());
        light->initialize();
        light->setNode(nodeAt(position));
        light->setRange(2.0F);
        world.renderScene->addSpotLight(light);
        lights.emplace_back(light);
    }
    // Float f of light n's vector in section s.
    float at(uint32_t section, uint32_t light, uint32_t component) {
        const uint32_t m = stage()->getMaxLights();
        return stage()->getLightData()[section * 4 * m + 4 * light + component];
    }

    std::vector<IntrusivePtr<Node>> nodes;
    std::vector<IntrusivePtr<scene::Light>> lights;
};

TEST_F(LightingStageTest, TenLightsAtMostAndOnlyVisibleOnes) {
    start();
    world.pointLight->setRange(0.0F);
    world.pointNode->setPosition(Vec3(0, 0, 200)); // behind the camera, out of the frustum
    addSphere(Vec3(0, 0, 200));                    // out of the frustum: takes no entry
    for (int i = 0; i < 12; ++i) addSphere(Vec3(0.1F * static_cast<float>(i), 0.5F, 0));
    addSpot(Vec3(0, 1, 0));
    frame();
    EXPECT_EQ(at(3, 0, 3), 10.0F);
    for (uint32_t n = 0; n < 10; ++n) {
        EXPECT_FLOAT_EQ(at(0, n, 0), 0.1F * static_cast<float>(n)) << n;
        EXPECT_EQ(at(0, n, 3), 0.0F) << n;
        EXPECT_EQ(at(1, n, 3), 0.5F) << n;
        EXPECT_EQ(at(2, n, 1), 1.0F) << n;
    }
}

TEST_F(LightingStageTest, SpotLightMarksItsPositionAndCountIsStoredWhenNothingIsSeen) {
    start();
    world.pointNode->setPosition(Vec3(0, 0, 200));
    addSpot(Vec3(0, 1, 0));
    frame();
    EXPECT_EQ(at(3, 0, 3), 1.0F);
    EXPECT_EQ(at(0, 0, 3), 1.0F);
    EXPECT_EQ(at(2, 0, 1), 2.0F);

    nodes.back()->setPosition(Vec3(0, 0, 200));
    frame();
    EXPECT_EQ(at(3, 0, 3), 0.0F);
}

// A pipeline handed to the root again (script switching back to it) activates its stages once
// more: the new descriptor set gets the light buffer kept from the first time.
TEST_F(LightingStageTest, ActivatedAgainTheStageBindsItsLightBufferToItsNewSet) {
    start();
    LightingStage *lighting = stage();
    ASSERT_NE(lighting->getDescriptorSet(), nullptr);
    gfx::Buffer *bound = lighting->getDescriptorSet()->getBuffer(1);
    ASSERT_NE(bound, nullptr);
    lighting->activate(&pipeline(), lighting->getFlow());
    EXPECT_EQ(lighting->getDescriptorSet()->getBuffer(1), bound);
    frame();
    EXPECT_EQ(at(3, 0, 3), 1.0F);
}

class LightBufferAlignmentTest : public LightingStageTest, public testing::WithParamInterface<uint32_t> {};

// Five vec4 per light must fit whatever the alignment; at 64 or less the aligned stride alone
// gives 640 bytes for ten lights.
TEST_P(LightBufferAlignmentTest, HoldsFiveSectionsForEveryLight) {
    device->caps().uboOffsetAlignment = GetParam();
    start();
    const uint32_t m = stage()->getMaxLights();
    ASSERT_NE(stage()->getLightBuffer(), nullptr);
    EXPECT_GE(stage()->getLightBuffer()->getSize(), 20 * m * sizeof(float));
    EXPECT_GE(stage()->getLightData().size(), 20 * m);
    frame(); // writes the count at float 12 m + 3 and uploads the whole buffer
    EXPECT_EQ(stage()->getLightData()[12 * m + 3], 1.0F);
}

INSTANTIATE_TEST_SUITE_P(Alignments, LightBufferAlignmentTest, testing::Values(1U, 16U, 64U, 80U, 256U));

} // namespace
} // namespace ox::pipeline::test
