#include <gtest/gtest.h>

#include "gfx/empty/EmptyDevice.h"
#include "shading/layouts/Define.h"

namespace ox::pipeline {
namespace {

uint32_t floatsOf(const gfx::UniformBlock &block) {
    uint32_t floats = 0;
    for (const auto &m : block.members) floats += gfx::getTypeSize(m.type) / 4 * m.count;
    return floats;
}

TEST(PipelineDefine, BuiltinBlockSizes) {
    const std::vector<std::pair<const gfx::UniformBlock *, uint32_t>> cases{
        {&UBOGlobal::LAYOUT, 20}, {&UBOCamera::LAYOUT, 148}, {&UBOShadow::LAYOUT, 64}, {&UBOCSM::LAYOUT, 164},
        {&UBOLocalBatched::LAYOUT, 160}, {&UBOLocal::LAYOUT, 56}, {&UBOWorldBound::LAYOUT, 8},
        {&UBOForwardLight::LAYOUT, 20}, {&UBOMorph::LAYOUT, UBOMorph::COUNT_BASE_4_BYTES}, {&UBOSH::LAYOUT, 28},
    };
    for (const auto &[block, floats] : cases) EXPECT_EQ(floatsOf(*block), floats) << block->name;
    EXPECT_EQ(UBOUILocal::DESCRIPTOR.access, static_cast<gfx::AccessFlagBit>(1));
    EXPECT_EQ(UBOGlobal::DESCRIPTOR.access, static_cast<gfx::AccessFlagBit>(0));
}

TEST(PipelineDefine, LayoutTablesAndSkinning) {
    UBOSkinning::initLayout(72);
    GlobalDSManager::setDescriptorSetLayout();
    EXPECT_EQ(globalDescriptorSetLayout.bindings.size(), 8U);
    EXPECT_EQ(globalDescriptorSetLayout.blocks.size(), 4U);
    EXPECT_EQ(globalDescriptorSetLayout.samplers.size(), 4U);
    EXPECT_EQ(localDescriptorSetLayout.bindings.size(), 16U);
    EXPECT_EQ(localDescriptorSetLayout.blocks.size(), 10U);
    EXPECT_EQ(localDescriptorSetLayout.samplers.size(), 10U);
    EXPECT_EQ(localDescriptorSetLayout.bindings[0].stageFlags, static_cast<gfx::ShaderStageFlagBit>(0x31));
    EXPECT_EQ(localDescriptorSetLayout.bindings[3], UBOSkinning::DESCRIPTOR);
    EXPECT_EQ(localDescriptorSetLayout.bindings[15].binding, 15U);
    EXPECT_EQ(localDescriptorSetLayout.blocks.at("OXSkinning").members[0].count, 216U);
    EXPECT_EQ(UBOSkinning::count, 864U);
    EXPECT_EQ(UBOSkinning::size, 3456U);
    const auto globalBefore = globalDescriptorSetLayout.bindings;
    const auto localBefore = localDescriptorSetLayout.bindings;
    GlobalDSManager::setDescriptorSetLayout();
    EXPECT_EQ(globalDescriptorSetLayout.bindings, globalBefore);
    EXPECT_EQ(localDescriptorSetLayout.bindings, localBefore);

    localDescriptorSetLayoutResizeMaxJoints(256);
    EXPECT_EQ(localDescriptorSetLayout.blocks.at("OXSkinning").members[0].count, 768U);
    EXPECT_EQ(bindingMappingInfo.setIndices, (std::vector<uint32_t>{0, 2, 1, 3}));
}

TEST(PipelineDefine, PhasesAndPowersOfTwo) {
    const uint32_t a = getPhaseID("phase-test-a");
    const uint32_t b = getPhaseID("phase-test-b");
    EXPECT_EQ(b, a == 0x80000000U ? 1U : a << 1);
    EXPECT_EQ(getPhaseID("phase-test-a"), a);
    EXPECT_EQ(convertPhase({}), 0U);
    EXPECT_EQ(convertPhase({"phase-test-a", "phase-test-a"}), a);
    EXPECT_EQ(convertPhase({"phase-test-a", "phase-test-b"}), a | b);
    const std::vector<std::pair<uint32_t, uint32_t>> pow2{{0, 0}, {1, 1}, {2, 2}, {3, 4}, {5, 8},
                                                          {0x80000000U, 0x80000000U}, {0x80000001U, 0}};
    for (const auto &[in, out] : pow2) EXPECT_EQ(nextPow2(in), out) << in;
}

TEST(PipelineDefine, FloatTextureSupportNeedsRenderAndSample) {
    gfx::EmptyDevice device;
    ASSERT_TRUE(device.initialize(gfx::DeviceInfo{}));
    const bool expected = (static_cast<uint32_t>(device.getFormatFeatures(gfx::Format::RGBA16F)) & 3U) == 3U;
    EXPECT_EQ(supportsRGBA16HalfFloatTexture(&device), expected);
    EXPECT_FALSE(supportsR32FloatTexture(nullptr));
    device.destroy();
}

} // namespace
} // namespace ox::pipeline
