#include "MTLDeviceFixture.h"

#include "base/Ptr.h"
#include "gfx/metal/MTLBuffer.h"
#include "gfx/metal/MTLDescriptorSet.h"
#include "gfx/metal/MTLFramebuffer.h"
#include "gfx/metal/MTLSampler.h"
#include "gfx/metal/MTLTexture.h"


namespace ox::gfx::test {
namespace {

using DT = DescriptorType;

DescriptorSetLayoutBinding binding(uint32_t number, DT type, uint32_t count = 1) {
    DescriptorSetLayoutBinding b;
    b.binding = number;
    b.descriptorType = type;
    b.count = count;
    b.stageFlags = ShaderStageFlagBit::FRAGMENT;
    return b;
}

TEST_F(MTLDeviceTest, PipelineLayoutsFindDynamicOffsetsByBinding) {
    IntrusivePtr<DescriptorSetLayout> layout(device->createDescriptorSetLayout(DescriptorSetLayoutInfo{
        {binding(0, DT::UNIFORM_BUFFER), binding(3, DT::DYNAMIC_UNIFORM_BUFFER), binding(4, DT::SAMPLER_TEXTURE),
         binding(5, DT::DYNAMIC_STORAGE_BUFFER)}}));
    const auto *record = static_cast<OXMTLDescriptorSetLayout *>(layout.get())->gpuDescriptorSetLayout();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->dynamicBindings, (std::vector<uint32_t>{3, 5}));
    EXPECT_EQ(record->descriptorCount, 4U);

    IntrusivePtr<DescriptorSetLayout> plain(
        device->createDescriptorSetLayout(DescriptorSetLayoutInfo{{binding(0, DT::UNIFORM_BUFFER)}}));
    IntrusivePtr<PipelineLayout> pipelineLayout(
        device->createPipelineLayout(PipelineLayoutInfo{{plain.get(), layout.get()}}));
    const auto *gpu = static_cast<OXMTLPipelineLayout *>(pipelineLayout.get())->gpuPipelineLayout();
    ASSERT_NE(gpu, nullptr);
    ASSERT_EQ(gpu->setLayouts.size(), 2U);
    EXPECT_EQ(gpu->setLayouts[1], record);
    EXPECT_EQ(gpu->dynamicOffsetIndices[0], (std::vector<int32_t>{-1}));
    EXPECT_EQ(gpu->dynamicOffsetIndices[1], (std::vector<int32_t>{-1, -1, -1, 0, -1, 1}));
}

TEST_F(MTLDeviceTest, DescriptorSetsFillTheGapsWithDefaults) {
    IntrusivePtr<DescriptorSetLayout> layout(device->createDescriptorSetLayout(DescriptorSetLayoutInfo{
        {binding(0, DT::UNIFORM_BUFFER), binding(1, DT::SAMPLER_TEXTURE, 3)}}));
    IntrusivePtr<DescriptorSet> set(device->createDescriptorSet(DescriptorSetInfo{layout.get()}));
    const auto *gpu = static_cast<OXMTLDescriptorSet *>(set.get())->gpuDescriptorSet();
    ASSERT_NE(gpu, nullptr);
    ASSERT_EQ(gpu->descriptors.size(), 4U);
    EXPECT_EQ(gpu->descriptors[0].type, DT::UNIFORM_BUFFER);
    EXPECT_EQ(gpu->descriptors[3].type, DT::SAMPLER_TEXTURE);

    IntrusivePtr<Buffer> ubo(device->createBuffer(BufferInfo{BufferUsageBit::UNIFORM,
                                                                MemoryUsageBit::HOST | MemoryUsageBit::DEVICE, 16, 16}));
    TextureInfo textureInfo;
    textureInfo.format = Format::RGBA8;
    textureInfo.width = textureInfo.height = 4;
    textureInfo.usage = TextureUsageBit::SAMPLED;
    IntrusivePtr<Texture> texture(device->createTexture(textureInfo));
    Sampler *sampler = device->getSampler(SamplerInfo{});

    set->bindBuffer(0, ubo.get(), 0);
    set->bindTexture(1, texture.get(), 0); // no sampler: the default one
    set->bindSampler(1, sampler, 1);       // no texture: the default one
    set->update();                         // index 2: neither, left empty
    EXPECT_FALSE(set->isDirty());
    EXPECT_EQ(gpu->descriptors[0].buffer, ubo.get());
    EXPECT_EQ(gpu->descriptors[1].texture, texture.get());
    EXPECT_EQ(gpu->descriptors[1].sampler, OXMTLSampler::getDefaultSampler());
    EXPECT_EQ(gpu->descriptors[2].texture, OXMTLTexture::getDefaultTexture());
    EXPECT_EQ(gpu->descriptors[2].sampler, sampler);
    EXPECT_EQ(gpu->descriptors[3].texture, nullptr);
    EXPECT_EQ(gpu->descriptors[3].sampler, nullptr);

    // A null binding leaves the previous buffer in the record.
    set->bindBuffer(0, nullptr, 0);
    set->update();
    EXPECT_EQ(gpu->descriptors[0].buffer, ubo.get());
    set.reset();
}

TEST_F(MTLDeviceTest, FramebuffersOfOffscreenTexturesAreOffscreen) {
    TextureInfo info;
    info.format = Format::RGBA8;
    info.width = info.height = 4;
    info.usage = TextureUsageBit::COLOR_ATTACHMENT;
    IntrusivePtr<Texture> color(device->createTexture(info));
    FramebufferInfo fbInfo;
    fbInfo.colorTextures = {color.get()};
    IntrusivePtr<Framebuffer> framebuffer(device->createFramebuffer(fbInfo));
    auto *fb = static_cast<OXMTLFramebuffer *>(framebuffer.get());
    EXPECT_TRUE(fb->isOffscreen());
    EXPECT_EQ(fb->swapchain(), nullptr);
    IntrusivePtr<InputAssembler> ia(device->createInputAssembler(InputAssemblerInfo{}));
    EXPECT_NE(ia, nullptr);
}

} // namespace
} // namespace ox::gfx::test
