#include <gtest/gtest.h>

#include "gfx/base/GFXBuffer.h"
#include "gfx/base/GFXDescriptorSet.h"
#include "gfx/base/GFXDescriptorSetLayout.h"
#include "gfx/base/GFXTexture.h"
#include "shading/layouts/Define.h"
#include "gfx/support/RecordingDevice.h"

namespace ox::pipeline {
namespace {

const auto *lightA = reinterpret_cast<const scene::Light *>(0x10);
const auto *lightB = reinterpret_cast<const scene::Light *>(0x20);

class GlobalDSManagerTest : public testing::Test {
protected:
    void SetUp() override {
        device.caps().maxVertexUniformVectors = 256;
        ASSERT_TRUE(device.initialize(gfx::DeviceInfo{}));
        manager.activate(&device);
    }
    void TearDown() override {
        manager.destroy();
        device.destroy();
    }
    gfx::Buffer *newUniformBuffer(uint32_t size) {
        gfx::BufferInfo info{gfx::BufferUsageBit::UNIFORM, gfx::MemoryUsageBit::DEVICE, size, size};
        buffers.emplace_back(device.createBuffer(info));
        return buffers.back();
    }

    gfx::test::RecordingDevice device;
    GlobalDSManager manager;
    std::vector<IntrusivePtr<gfx::Buffer>> buffers;
};

TEST_F(GlobalDSManagerTest, JointCapacityFollowsTheVertexUniformVectors) {
    struct Case {
        uint32_t vectors;
        uint32_t capacity;
    };
    // 30 is below the subtrahend: the unsigned difference wraps and the clamp gives 256.
    for (const Case &c : {Case{256, 72}, Case{4096, 256}, Case{30, 256}}) {
        device.caps().maxVertexUniformVectors = c.vectors;
        manager.activate(&device);
        EXPECT_EQ(SkinningJointCapacity::jointUniformCapacity, c.capacity) << c.vectors;
        EXPECT_EQ(UBOSkinning::size, c.capacity * 48) << c.vectors;
        EXPECT_EQ(localDescriptorSetLayout.blocks.at("OXSkinning").members[0].count, c.capacity * 3) << c.vectors;
    }
}

TEST_F(GlobalDSManagerTest, ActivationBuildsTheGlobalLayoutSetAndClampedSamplers) {
    ASSERT_NE(manager.getDescriptorSetLayout(), nullptr);
    EXPECT_EQ(manager.getDescriptorSetLayout()->getBindings().size(), 8U);
    ASSERT_NE(manager.getGlobalDescriptorSet(), nullptr);
    EXPECT_EQ(manager.getGlobalDescriptorSet()->getLayout(), manager.getDescriptorSetLayout());
    ASSERT_NE(manager.getLinearSampler(), nullptr);
    EXPECT_EQ(manager.getLinearSampler()->getInfo().minFilter, gfx::Filter::LINEAR);
    EXPECT_EQ(manager.getPointSampler()->getInfo().magFilter, gfx::Filter::POINT);
    EXPECT_EQ(manager.getPointSampler()->getInfo().addressW, gfx::Address::CLAMP);
    EXPECT_EQ(manager.getDefaultTexture()->getWidth(), 2U);
}

// Until a shadow pass binds its map, a draw sampling the shadow maps reads zeros, not an empty
// binding or a texture nobody wrote.
TEST_F(GlobalDSManagerTest, ShadowMapBindingsHoldTheZeroFilledDefaultTexture) {
    gfx::Texture *fallback = manager.getDefaultTexture();
    for (uint32_t binding : {4U, 6U}) {
        EXPECT_EQ(manager.getGlobalDescriptorSet()->getTexture(binding), fallback) << binding;
        EXPECT_NE(manager.getGlobalDescriptorSet()->getSampler(binding), nullptr) << binding;
    }
    const auto &uploads = device.allUploads();
    auto upload = std::find_if(uploads.begin(), uploads.end(), [&](const auto &u) { return u.texture == fallback; });
    ASSERT_NE(upload, uploads.end());
    EXPECT_EQ(upload->bytes, std::vector<uint8_t>(16, 0));
}

TEST_F(GlobalDSManagerTest, BindsReachTheGlobalSetAndEveryLightSet) {
    gfx::DescriptorSet *a = manager.getOrCreateDescriptorSet(lightA);
    gfx::DescriptorSet *b = manager.getOrCreateDescriptorSet(lightB);
    gfx::Buffer *global = newUniformBuffer(80);
    manager.bindBuffer(0, global);
    manager.bindTexture(5, nullptr);
    for (gfx::DescriptorSet *set : {manager.getGlobalDescriptorSet(), a, b}) {
        EXPECT_EQ(set->getBuffer(0), global);
        EXPECT_EQ(set->getTexture(5), manager.getDefaultTexture());
    }
}

TEST_F(GlobalDSManagerTest, EachLightGetsOneSetWithItsOwnShadowBlock) {
    gfx::Buffer *globalBlock = newUniformBuffer(80);
    gfx::Buffer *cameraBlock = newUniformBuffer(592);
    gfx::Buffer *shadowBlock = newUniformBuffer(256);
    gfx::Buffer *csmBlock = newUniformBuffer(656);
    manager.bindBuffer(0, globalBlock);
    manager.bindBuffer(1, cameraBlock);
    manager.bindBuffer(2, shadowBlock);
    manager.bindBuffer(3, csmBlock);

    gfx::DescriptorSet *a = manager.getOrCreateDescriptorSet(lightA);
    EXPECT_EQ(manager.getOrCreateDescriptorSet(lightA), a);
    ASSERT_EQ(manager.getShadowBuffers().size(), 1U);
    EXPECT_EQ(a->getBuffer(0), globalBlock);
    EXPECT_EQ(a->getBuffer(1), cameraBlock);
    EXPECT_EQ(a->getBuffer(3), csmBlock);
    EXPECT_EQ(a->getBuffer(2), manager.getShadowBuffers()[0]);
    EXPECT_EQ(a->getBuffer(2)->getSize(), 256U);
    EXPECT_EQ(a->getTexture(4), manager.getDefaultTexture());

    gfx::DescriptorSet *b = manager.getOrCreateDescriptorSet(lightB);
    EXPECT_NE(b, a);
    EXPECT_EQ(manager.getShadowBuffers().size(), 2U);
    EXPECT_EQ(manager.getGlobalDescriptorSet()->getBuffer(2), shadowBlock);

    manager.destroy();
    manager.activate(&device);
    EXPECT_EQ(manager.getLightSetCount(), 0U);
    EXPECT_TRUE(manager.getShadowBuffers().empty());
}

TEST(GlobalDSManagerInertTest, CallsBeforeActivationDoNothing) {
    GlobalDSManager manager;
    manager.bindTexture(4, nullptr);
    manager.update();
    EXPECT_EQ(manager.getOrCreateDescriptorSet(lightA), nullptr);
    EXPECT_EQ(manager.getGlobalDescriptorSet(), nullptr);
}

} // namespace
} // namespace ox::pipeline
