// The layout utilities: the descriptor vocabulary both ways, set layouts from declarations (block
// order, array bindings, duplicates), block sizes, per-pass sets made once, the device macro text,
// the debug outline and the texture-type tables.

#include <gtest/gtest.h>

#include <boost/container/pmr/global_resource.hpp>

#include <sstream>

#include "core/assets/EffectRecords.h"
#include "shading/layouts/Define.h"
#include "renderer/pipeline/render-graph/records/LayoutGraphUtils.h"
#include "gfx/support/RecordingDevice.h"

namespace ox::render {
namespace {

using gfx::DescriptorType;
using gfx::ShaderStageFlagBit;
using O = DescriptorTypeOrder;

TEST(LayoutGraphUtils, DescriptorTypesMapBothWaysAndOddValuesFallBackToInputAttachment) {
    const std::pair<O, DescriptorType> table[] = {
        {O::UNIFORM_BUFFER, DescriptorType::UNIFORM_BUFFER},
        {O::DYNAMIC_UNIFORM_BUFFER, DescriptorType::DYNAMIC_UNIFORM_BUFFER},
        {O::SAMPLER_TEXTURE, DescriptorType::SAMPLER_TEXTURE},
        {O::SAMPLER, DescriptorType::SAMPLER},
        {O::TEXTURE, DescriptorType::TEXTURE},
        {O::STORAGE_BUFFER, DescriptorType::STORAGE_BUFFER},
        {O::DYNAMIC_STORAGE_BUFFER, DescriptorType::DYNAMIC_STORAGE_BUFFER},
        {O::STORAGE_IMAGE, DescriptorType::STORAGE_IMAGE},
        {O::INPUT_ATTACHMENT, DescriptorType::INPUT_ATTACHMENT},
    };
    for (const auto &[order, type] : table) {
        EXPECT_EQ(getGfxDescriptorType(order), type);
        EXPECT_EQ(getDescriptorTypeOrder(type), order);
    }
    EXPECT_EQ(getGfxDescriptorType(static_cast<O>(9)), DescriptorType::INPUT_ATTACHMENT);
    EXPECT_EQ(getDescriptorTypeOrder(static_cast<DescriptorType>(0x3)), O::INPUT_ATTACHMENT);
    EXPECT_EQ(getDescriptorTypeOrder(DescriptorType::UNKNOWN), O::INPUT_ATTACHMENT);
}

struct LayoutGraphUtilsGraph : ::testing::Test {
    Allocator alloc;
    LayoutGraphData g{alloc};
    std::string name(NameLocalID id) const { return std::string(view(g.localIDNames.at(id.value))); }
};

TEST_F(LayoutGraphUtilsGraph, DescriptorIDsAreDenseAndNamesAddedOnce) {
    EXPECT_EQ(getOrCreateDescriptorID(g, "a").value, 0U);
    EXPECT_EQ(getOrCreateDescriptorID(g, "b").value, 1U);
    EXPECT_EQ(getOrCreateDescriptorID(g, "a").value, 0U);
    EXPECT_EQ(g.localIDNames.size(), 2U);
    EXPECT_EQ(name(NameLocalID{1}), "b");
}

TEST_F(LayoutGraphUtilsGraph, SetLayoutsOrderBlocksByTypeThenVisibilityAndSkipDuplicates) {
    IDescriptorInfo d;
    d.blocks.push_back({0, "Frag", {{"a", gfx::Type::FLOAT4, 1}}, ShaderStageFlagBit::FRAGMENT, {}});
    d.blocks.push_back({0, "Vert", {{"b", gfx::Type::MAT4, 1}}, ShaderStageFlagBit::VERTEX, {}});
    d.samplerTextures.push_back({0, "arrayMap", gfx::Type::SAMPLER2D, 4, ShaderStageFlagBit::FRAGMENT, {}});
    d.samplerTextures.push_back({0, "nextMap", gfx::Type::SAMPLER_CUBE, 1, ShaderStageFlagBit::FRAGMENT, {}});
    d.textures.push_back({0, 0, "Vert", gfx::Type::TEXTURE2D, 1, ShaderStageFlagBit::FRAGMENT}); // taken already

    DescriptorSetLayoutData data(alloc);
    makeDescriptorSetLayoutData(g, UpdateFrequency::PER_BATCH, 1, d, data, pmr::get_default_resource());

    const auto id = [&](const char *n) { return *findName(g.descriptorIndex, n); };
    ASSERT_EQ(data.descriptorBlocks.size(), 4U);
    // Uniform blocks first, the vertex-only one (smaller visibility) before the fragment one.
    EXPECT_EQ(data.descriptorBlocks[0].visibility, ShaderStageFlagBit::VERTEX);
    EXPECT_EQ(data.descriptorBlocks[1].offset, 1U);
    EXPECT_EQ(data.bindingMap.at(id("Vert")), 0U);
    EXPECT_EQ(data.bindingMap.at(id("Frag")), 1U);
    EXPECT_EQ(data.uniformBlocks.at(id("Frag")).binding, 1U);
    EXPECT_EQ(data.uniformBlocks.at(id("Frag")).set, 1U);
    EXPECT_EQ(data.bindingMap.at(id("arrayMap")), 2U);
    EXPECT_EQ(data.bindingMap.at(id("nextMap")), 6U); // four bindings for the array
    EXPECT_EQ(data.descriptorBlocks[3].type, O::TEXTURE);
    EXPECT_EQ(data.descriptorBlocks[3].capacity, 0U); // the duplicate took nothing
    EXPECT_EQ(data.capacity, 7U);
    EXPECT_EQ(data.uniformBlockCapacity, 2U);
    EXPECT_EQ(data.samplerTextureCapacity, 5U);
    EXPECT_EQ(data.slot, 0xFFFFFFFFU);

    gfx::DescriptorSetLayoutInfo info;
    initializeDescriptorSetLayoutInfo(data, info);
    ASSERT_EQ(info.bindings.size(), 5U); // the duplicate descriptor stays listed in its block
    EXPECT_EQ(info.bindings[2].binding, 2U);
    EXPECT_EQ(info.bindings[2].count, 4U);
    EXPECT_EQ(info.bindings[2].descriptorType, DescriptorType::SAMPLER_TEXTURE);
    EXPECT_EQ(info.bindings[3].binding, 6U);
    EXPECT_EQ(info.bindings[4].descriptorType, DescriptorType::TEXTURE);

    DescriptorSetLayoutData none(alloc);
    makeDescriptorSetLayoutData(g, UpdateFrequency::PER_BATCH, 1, IDescriptorInfo{}, none, pmr::get_default_resource());
    EXPECT_TRUE(none.descriptorBlocks.empty() && none.bindingMap.empty());
}

TEST(LayoutGraphUtils, BlockSizesCountZeroCountMembersByName) {
    const auto saved = pipeline::UBOSkinning::layout.members.at(0).count;
    pipeline::UBOSkinning::initLayout(100);
    EXPECT_EQ(getUniformBlockSize({{"ox_joints", gfx::Type::FLOAT4, 0}}), 16U * 300U);
    pipeline::UBOSkinning::layout.members[0].count = saved;
    EXPECT_EQ(getUniformBlockSize({{"ox_lightPos", gfx::Type::FLOAT4, 0}, {"m", gfx::Type::MAT4, 2}}), 16U + 128U);
    EXPECT_EQ(getUniformBlockSize({{"unknown", gfx::Type::FLOAT4, 0}}), 0U);
    EXPECT_EQ(getUniformBlockSize({}), 0U);

    EXPECT_TRUE(isDynamicUniformBlock("OXCamera"));
    EXPECT_TRUE(isDynamicUniformBlock("OXUILocal"));
    EXPECT_FALSE(isDynamicUniformBlock("OXCameraX"));
    EXPECT_FALSE(isDynamicUniformBlock("oxcamera"));
}

TEST_F(LayoutGraphUtilsGraph, APerPassSetIsMadeOnceAndOnlyWhereTheVertexHasOne) {
    gfx::test::RecordingDevice device;
    PipelineLayoutData layout(alloc);
    layout.descriptorSets.emplace(UpdateFrequency::PER_PASS, DescriptorSetData(alloc));
    const auto pass = addVertex(RenderStageTag{}, NULL_VERTEX, "S", 0, std::move(layout), RenderStageData(alloc), g);
    const auto bare = addVertex(RenderStageTag{}, NULL_VERTEX, "T", 0, PipelineLayoutData(alloc), RenderStageData(alloc), g);

    auto *set = getOrCreatePerPassDescriptorSet(&device, g, pass);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(getOrCreatePerPassDescriptorSet(&device, g, pass), set);
    EXPECT_EQ(device.log().count("DescriptorSetLayout.doInit"), 1U);
    EXPECT_EQ(device.log().count("DescriptorSet.doInit"), 1U);
    EXPECT_EQ(getOrCreatePerPassDescriptorSet(&device, g, bare), nullptr);
}

TEST(LayoutGraphUtils, ConstantMacrosCarryTheDeviceFigures) {
    gfx::test::RecordingDevice device;
    device.caps().maxVertexUniformVectors = 4096;
    device.caps().maxFragmentUniformVectors = 1024;
    device.setFormatFeatures(gfx::Format::RGBA32F, static_cast<gfx::FormatFeatureBit>(0x2));
    device.setFeature(static_cast<gfx::Feature>(5), false);
    const auto saved = pipeline::SkinningJointCapacity::jointUniformCapacity;
    pipeline::SkinningJointCapacity::jointUniformCapacity = 256;
    std::string text = "replaced";
    generateConstantMacros(&device, text);
    pipeline::SkinningJointCapacity::jointUniformCapacity = saved;
    EXPECT_EQ(text,
              "\n#define OX_DEVICE_SUPPORT_FLOAT_TEXTURE 1\n#define OX_DEVICE_MAX_VERTEX_UNIFORM_VECTORS 4096\n"
              "#define OX_DEVICE_MAX_FRAGMENT_UNIFORM_VECTORS 1024\n#define OX_DEVICE_CAN_BENEFIT_FROM_INPUT_ATTACHMENT 0\n"
              "#define OX_PLATFORM_ANDROID_AND_WEBGL 0\n#define OX_ENABLE_WEBGL_HIGHP_STRUCT_VALUES 0\n"
              "#define OX_JOINT_UNIFORM_CAPACITY 256\n        ");
}

TEST_F(LayoutGraphUtilsGraph, TheOutlineShowsRootStagesWithTheirSetsAndBlocks) {
    std::ostringstream empty;
    printLayoutGraphData(g, empty, pmr::get_default_resource());
    EXPECT_EQ(empty.str(), "\n");

    DescriptorSetData set(alloc);
    auto &data = set.descriptorSetLayoutData;
    DescriptorBlockData ubo(O::UNIFORM_BUFFER, ShaderStageFlagBit::VERTEX | ShaderStageFlagBit::FRAGMENT, 2, alloc);
    ubo.descriptors.push_back({getOrCreateDescriptorID(g, "OXCamera"), gfx::Type::UNKNOWN, 1});
    ubo.descriptors.push_back({getOrCreateDescriptorID(g, "OXForwardLight"), gfx::Type::UNKNOWN, 1});
    DescriptorBlockData maps(O::SAMPLER_TEXTURE, ShaderStageFlagBit::FRAGMENT, 4, alloc);
    maps.descriptors.push_back({getOrCreateDescriptorID(g, "ox_shadowMap"), gfx::Type::SAMPLER2D, 4});
    data.descriptorBlocks.push_back(std::move(ubo));
    data.descriptorBlocks.push_back(std::move(maps));
    PipelineLayoutData layout(alloc);
    layout.descriptorSets.emplace(UpdateFrequency::PER_PASS, std::move(set));
    const auto s = addVertex(RenderStageTag{}, NULL_VERTEX, "default", 0, std::move(layout), RenderStageData(alloc), g);
    addVertex(RenderPhaseTag{}, s, "hidden", 0, PipelineLayoutData(alloc), RenderPhaseData(alloc), g);

    std::ostringstream os;
    printLayoutGraphData(g, os, pmr::get_default_resource());
    EXPECT_EQ(os.str(), "\n"
                        "\"default\": RenderStage {\n"
                        "    Set<PER_PASS> {\n"
                        "        Block<UNIFORM_BUFFER, Vertex | Fragment> {\n"
                        "            capacity: 2,\n"
                        "            count: 2,\n"
                        "            Descriptors{ \"OXCamera\", \"OXForwardLight\" }\n"
                        "        }\n"
                        "        Block<SAMPLER_TEXTURE, Fragment> {\n"
                        "            capacity: 4,\n"
                        "            count: 1,\n"
                        "            Descriptors{ \"ox_shadowMap[4]\" }\n"
                        "        }\n"
                        "    }\n"
                        "}\n");
}

TEST(LayoutGraphUtils, TextureTypesAndDimensionsFollowTheirTables) {
    using D = ResourceDimension;
    using T = gfx::TextureType;
    const std::tuple<D, uint32_t, T> types[] = {
        {D::TEXTURE1D, 0, T::TEX1D}, {D::TEXTURE1D, 2, T::TEX1D_ARRAY}, {D::TEXTURE2D, 1, T::TEX2D},
        {D::TEXTURE2D, 6, T::TEX2D_ARRAY}, {D::TEXTURE3D, 4, T::TEX3D}, {D::BUFFER, 1, T::TEX2D},
    };
    for (const auto &[dimension, size, type] : types) EXPECT_EQ(getTextureType(dimension, size), type);
    const std::pair<T, D> dims[] = {{T::TEX1D, D::TEXTURE1D}, {T::TEX1D_ARRAY, D::TEXTURE1D}, {T::TEX3D, D::TEXTURE3D},
                                    {T::CUBE, D::TEXTURE2D},  {T::TEX2D_ARRAY, D::TEXTURE2D}};
    for (const auto &[type, dimension] : dims) EXPECT_EQ(getResourceDimension(type), dimension);
}

} // namespace
} // namespace ox::render
