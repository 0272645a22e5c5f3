#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gfx/base/GFXInfos.h"
#include "gfx/base/GFXSampler.h"

namespace ox::gfx {
namespace {

template <typename T>
struct Mutation {
    const char *field;
    std::function<void(T &)> apply;
};

template <typename T>
concept Hashed = requires(const T &t) { Hasher<T>{}(t); };

// Equal records hash alike; changing any one field breaks equality and, for hashed records, the hash.
template <typename T>
void expectEveryFieldCounts(const char *record, std::vector<Mutation<T>> mutations) {
    const T base{};
    const T copy = base;
    EXPECT_TRUE(copy == base) << record;
    if constexpr (Hashed<T>) {
        EXPECT_EQ(Hasher<T>{}(copy), Hasher<T>{}(base)) << record;
    }
    for (const Mutation<T> &m : mutations) {
        T changed = base;
        m.apply(changed);
        EXPECT_FALSE(changed == base) << record << "." << m.field;
        if constexpr (Hashed<T>) {
            EXPECT_NE(Hasher<T>{}(changed), Hasher<T>{}(base)) << record << "." << m.field;
        }
    }
}

#define FIELD(f, value) Mutation<R>{#f, [](R &r) { r.f = value; }}
#define APPEND(f, value) Mutation<R>{#f, [](R &r) { r.f.push_back(value); }}

template <typename T>
T *fakeObject(uintptr_t address) {
    return reinterpret_cast<T *>(address);
}

TEST(InfoRecords, EveryFieldTakesPartInEqualityAndHash) {
    {
        using R = ColorAttachment;
        expectEveryFieldCounts<R>("ColorAttachment", {FIELD(format, Format::RGBA8), FIELD(sampleCount, SampleCount::X4),
                                                     FIELD(loadOp, LoadOp::LOAD), FIELD(storeOp, StoreOp::DISCARD),
                                                     FIELD(barrier, fakeObject<GeneralBarrier>(0x1000))});
    }
    {
        using R = DepthStencilAttachment;
        expectEveryFieldCounts<R>("DepthStencilAttachment",
                                  {FIELD(format, Format::DEPTH), FIELD(sampleCount, SampleCount::X2),
                                   FIELD(depthLoadOp, LoadOp::LOAD), FIELD(depthStoreOp, StoreOp::DISCARD),
                                   FIELD(stencilLoadOp, LoadOp::DISCARD), FIELD(stencilStoreOp, StoreOp::DISCARD),
                                   FIELD(barrier, fakeObject<GeneralBarrier>(0x1000))});
    }
    {
        using R = BufferInfo;
        expectEveryFieldCounts<R>("BufferInfo",
                                  {FIELD(usage, BufferUsageBit::VERTEX), FIELD(memUsage, MemoryUsageBit::HOST),
                                   FIELD(size, 64), FIELD(stride, 16), FIELD(flags, BufferFlagBit::HOST_STAGING)});
    }
    {
        using R = TextureInfo;
        expectEveryFieldCounts<R>(
            "TextureInfo", {FIELD(type, TextureType::CUBE), FIELD(usage, TextureUsageBit::SAMPLED),
                            FIELD(format, Format::RGBA8), FIELD(width, 2), FIELD(height, 2),
                            FIELD(flags, static_cast<TextureFlagBit>(1)), FIELD(layerCount, 6), FIELD(levelCount, 3),
                            FIELD(samples, SampleCount::X4), FIELD(depth, 2), FIELD(externalRes, fakeObject<void>(0x2000))});
    }
    {
        using R = TextureViewInfo;
        expectEveryFieldCounts<R>("TextureViewInfo",
                                  {FIELD(texture, fakeObject<Texture>(0x3000)), FIELD(type, TextureType::TEX3D),
                                   FIELD(format, Format::R8), FIELD(baseLevel, 1), FIELD(levelCount, 2),
                                   FIELD(baseLayer, 1), FIELD(layerCount, 2), FIELD(basePlane, 1), FIELD(planeCount, 2)});
    }
    {
        using R = GeneralBarrierInfo;
        expectEveryFieldCounts<R>("GeneralBarrierInfo", {FIELD(prevAccesses, static_cast<AccessFlagBit>(0x80)),
                                                        FIELD(nextAccesses, static_cast<AccessFlagBit>(0x10)),
                                                        FIELD(type, static_cast<BarrierType>(1)), FIELD(_padding, 1)});
    }
    {
        using R = BufferBarrierInfo;
        expectEveryFieldCounts<R>(
            "BufferBarrierInfo",
            {FIELD(prevAccesses, static_cast<AccessFlagBit>(0x80)), FIELD(nextAccesses, static_cast<AccessFlagBit>(0x10)),
             FIELD(type, static_cast<BarrierType>(1)), FIELD(offset, 4), FIELD(size, 8), FIELD(_padding, 1),
             FIELD(discardContents, 1), FIELD(srcQueue, fakeObject<Queue>(0x4000)),
             FIELD(dstQueue, fakeObject<Queue>(0x5000))});
    }
    {
        using R = TextureBarrierInfo;
        expectEveryFieldCounts<R>(
            "TextureBarrierInfo",
            {FIELD(prevAccesses, static_cast<AccessFlagBit>(0x80)), FIELD(nextAccesses, static_cast<AccessFlagBit>(0x10)),
             FIELD(type, static_cast<BarrierType>(1)), FIELD(range.width, 1), FIELD(range.height, 1),
             FIELD(range.depthOrArraySize, 1), FIELD(range.firstSlice, 1), FIELD(range.numSlices, 1),
             FIELD(range.mipLevel, 1), FIELD(range.levelCount, 1), FIELD(range.basePlane, 1), FIELD(range.planeCount, 1),
             FIELD(discardContents, 1), FIELD(srcQueue, fakeObject<Queue>(0x4000)),
             FIELD(dstQueue, fakeObject<Queue>(0x5000))});
    }
    {
        using R = SamplerInfo;
        expectEveryFieldCounts<R>("SamplerInfo",
                                  {FIELD(minFilter, Filter::POINT), FIELD(magFilter, Filter::POINT),
                                   FIELD(mipFilter, Filter::LINEAR), FIELD(addressU, Address::CLAMP),
                                   FIELD(addressV, Address::MIRROR), FIELD(addressW, Address::BORDER),
                                   FIELD(maxAnisotropy, 16), FIELD(cmpFunc, ComparisonFunc::LESS)});
    }
    {
        using R = Color;
        expectEveryFieldCounts<R>("Color", {FIELD(x, 0.5F), FIELD(y, 0.5F), FIELD(z, 0.5F), FIELD(w, 1.F)});
    }
    {
        using R = SubpassInfo;
        expectEveryFieldCounts<R>("SubpassInfo", {APPEND(inputs, 0U), APPEND(colors, 0U), APPEND(resolves, 0U),
                                                  APPEND(preserves, 0U), FIELD(depthStencil, 1),
                                                  FIELD(depthStencilResolve, 2), FIELD(depthResolveMode, ResolveMode::MIN),
                                                  FIELD(stencilResolveMode, ResolveMode::MAX)});
    }
    {
        using R = SubpassDependency;
        expectEveryFieldCounts<R>("SubpassDependency",
                                  {FIELD(srcSubpass, 1), FIELD(dstSubpass, 1),
                                   FIELD(generalBarrier, fakeObject<GeneralBarrier>(0x1000)),
                                   FIELD(prevAccesses, static_cast<AccessFlagBit>(0x80)),
                                   FIELD(nextAccesses, static_cast<AccessFlagBit>(0x10))});
    }
    {
        using R = RenderPassInfo;
        expectEveryFieldCounts<R>("RenderPassInfo", {APPEND(colorAttachments, ColorAttachment{}),
                                                     FIELD(depthStencilAttachment.format, Format::DEPTH),
                                                     FIELD(depthStencilResolveAttachment.format, Format::DEPTH),
                                                     APPEND(subpasses, SubpassInfo{}),
                                                     APPEND(dependencies, SubpassDependency{})});
    }
    // Records that compare bit for bit without a hash of their own.
    {
        using R = Viewport;
        expectEveryFieldCounts<R>("Viewport", {FIELD(left, -1), FIELD(top, 1), FIELD(width, 2), FIELD(height, 2),
                                               FIELD(minDepth, -0.F), FIELD(maxDepth, 0.5F)});
    }
}

// The remaining records compare field by field; each field must count.
TEST(InfoRecords, EveryFieldTakesPartInEquality) {
#define RECORD(T, ...)                                   \
    {                                                    \
        using R = T;                                     \
        expectEveryFieldCounts<R>(#T, {__VA_ARGS__});    \
    }
    RECORD(Size, FIELD(x, 1), FIELD(y, 1), FIELD(z, 1))
    RECORD(Offset, FIELD(x, -1), FIELD(y, 1), FIELD(z, 1))
    RECORD(Extent, FIELD(width, 1), FIELD(height, 1), FIELD(depth, 2))
    RECORD(Rect, FIELD(x, -1), FIELD(y, 1), FIELD(width, 1), FIELD(height, 1))
    RECORD(MarkerInfo, FIELD(name, "pass"), FIELD(color.x, 1.F))
    RECORD(TextureSubresLayers, FIELD(mipLevel, 1), FIELD(baseArrayLayer, 1), FIELD(layerCount, 2))
    RECORD(TextureSubresRange, FIELD(baseMipLevel, 1), FIELD(levelCount, 2), FIELD(baseArrayLayer, 1),
           FIELD(layerCount, 2))
    RECORD(TextureCopy, FIELD(srcSubres.mipLevel, 1), FIELD(srcOffset.x, 1), FIELD(dstSubres.layerCount, 2),
           FIELD(dstOffset.z, 1), FIELD(extent.depth, 2))
    RECORD(TextureBlit, FIELD(srcSubres.mipLevel, 1), FIELD(srcOffset.x, 1), FIELD(srcExtent.width, 1),
           FIELD(dstSubres.baseArrayLayer, 1), FIELD(dstOffset.y, 1), FIELD(dstExtent.height, 1))
    RECORD(BufferTextureCopy, FIELD(buffOffset, 1), FIELD(buffStride, 1), FIELD(buffTexHeight, 1),
           FIELD(texOffset.x, 1), FIELD(texExtent.width, 1), FIELD(texSubres.mipLevel, 1))
    RECORD(DrawInfo, FIELD(vertexCount, 1), FIELD(firstVertex, 1), FIELD(indexCount, 1), FIELD(firstIndex, 1),
           FIELD(vertexOffset, -1), FIELD(instanceCount, 1), FIELD(firstInstance, 1))
    RECORD(DispatchInfo, FIELD(groupCountX, 1), FIELD(groupCountY, 1), FIELD(groupCountZ, 1),
           FIELD(indirectBuffer, fakeObject<Buffer>(0x1000)), FIELD(indirectOffset, 4))
    RECORD(IndirectBuffer, APPEND(drawInfos, DrawInfo{}))
    RECORD(MemoryStatus, FIELD(bufferSize, 1), FIELD(textureSize, 1))
    RECORD(DynamicStencilStates, FIELD(writeMask, 1), FIELD(compareMask, 1), FIELD(reference, 1))
    RECORD(DynamicStates, FIELD(viewport.width, 1), FIELD(scissor.width, 1), FIELD(blendConstant.w, 1.F),
           FIELD(lineWidth, 2.F), FIELD(depthBiasConstant, 1.F), FIELD(depthBiasClamp, 1.F), FIELD(depthBiasSlope, 1.F),
           FIELD(depthMinBounds, 1.F), FIELD(depthMaxBounds, 1.F), FIELD(stencilStatesFront.reference, 1),
           FIELD(stencilStatesBack.writeMask, 1))
    RECORD(ResourceRange, FIELD(width, 1), FIELD(height, 1), FIELD(depthOrArraySize, 1), FIELD(firstSlice, 1),
           FIELD(numSlices, 1), FIELD(mipLevel, 1), FIELD(levelCount, 1), FIELD(basePlane, 1), FIELD(planeCount, 1))
    RECORD(DeviceCaps, FIELD(maxVertexAttributes, 1), FIELD(maxVertexUniformVectors, 1),
           FIELD(maxFragmentUniformVectors, 1), FIELD(maxTextureUnits, 1), FIELD(maxImageUnits, 1),
           FIELD(maxVertexTextureUnits, 1), FIELD(maxColorRenderTargets, 1), FIELD(maxShaderStorageBufferBindings, 1),
           FIELD(maxShaderStorageBlockSize, 1), FIELD(maxUniformBufferBindings, 1), FIELD(maxUniformBlockSize, 1),
           FIELD(maxTextureSize, 1), FIELD(maxCubeMapTextureSize, 1), FIELD(maxArrayTextureLayers, 1),
           FIELD(max3DTextureSize, 1), FIELD(uboOffsetAlignment, 256), FIELD(maxComputeSharedMemorySize, 1),
           FIELD(maxComputeWorkGroupInvocations, 1), FIELD(maxComputeWorkGroupSize.x, 1),
           FIELD(maxComputeWorkGroupCount.z, 1), FIELD(supportQuery, true), FIELD(supportVariableRateShading, true),
           FIELD(supportSubPassShading, true), FIELD(clipSpaceMinZ, 0.F), FIELD(screenSpaceSignY, -1.F),
           FIELD(clipSpaceSignY, -1.F))
    RECORD(DeviceOptions, FIELD(enableBarrierDeduce, false))
    RECORD(BindingMappingInfo, APPEND(maxBlockCounts, 1U), APPEND(maxSamplerTextureCounts, 1U),
           APPEND(maxSamplerCounts, 1U), APPEND(maxTextureCounts, 1U), APPEND(maxBufferCounts, 1U),
           APPEND(maxImageCounts, 1U), APPEND(maxSubpassInputCounts, 1U), APPEND(setIndices, 1U))
    RECORD(DeviceInfo, APPEND(bindingMappingInfo.setIndices, 1U))
    RECORD(SwapchainInfo, FIELD(windowId, 1), FIELD(windowHandle, fakeObject<void>(0x1000)),
           FIELD(vsyncMode, VsyncMode::OFF), FIELD(width, 1), FIELD(height, 1))
    RECORD(SwapchainTextureInfo, FIELD(swapchain, fakeObject<Swapchain>(0x1000)), FIELD(format, Format::RGBA8),
           FIELD(width, 1), FIELD(height, 1))
    RECORD(BufferViewInfo, FIELD(buffer, fakeObject<Buffer>(0x1000)), FIELD(offset, 1), FIELD(range, 1))
    RECORD(ShaderStage, FIELD(stage, ShaderStageFlagBit::VERTEX), FIELD(source, "void main() {}"))
    RECORD(Attribute, FIELD(name, "a_position"), FIELD(format, Format::RGB32F), FIELD(isNormalized, true),
           FIELD(stream, 1), FIELD(isInstanced, true), FIELD(location, 1))
    RECORD(Uniform, FIELD(name, "u_color"), FIELD(type, Type::FLOAT4), FIELD(count, 1))
    RECORD(UniformBlock, FIELD(set, 1), FIELD(binding, 1), FIELD(name, "Globals"), APPEND(members, Uniform{}),
           FIELD(count, 1), FIELD(flattened, 1))
    RECORD(UniformSamplerTexture, FIELD(set, 1), FIELD(binding, 1), FIELD(name, "albedo"),
           FIELD(type, Type::SAMPLER2D), FIELD(count, 1), FIELD(flattened, 1))
    RECORD(UniformTexture, FIELD(set, 1), FIELD(binding, 1), FIELD(name, "albedo"), FIELD(type, Type::TEXTURE2D),
           FIELD(count, 1), FIELD(flattened, 1))
    RECORD(UniformSampler, FIELD(set, 1), FIELD(binding, 1), FIELD(name, "linear"), FIELD(count, 1),
           FIELD(flattened, 1))
    RECORD(UniformInputAttachment, FIELD(set, 1), FIELD(binding, 1), FIELD(name, "gbuffer"), FIELD(count, 1),
           FIELD(flattened, 1))
    RECORD(UniformStorageImage, FIELD(set, 1), FIELD(binding, 1), FIELD(name, "target"), FIELD(type, Type::IMAGE2D),
           FIELD(count, 1), FIELD(memoryAccess, MemoryAccessBit::WRITE_ONLY), FIELD(flattened, 1))
    RECORD(UniformStorageBuffer, FIELD(set, 1), FIELD(binding, 1), FIELD(name, "lights"), FIELD(count, 1),
           FIELD(memoryAccess, MemoryAccessBit::READ_ONLY), FIELD(flattened, 1))
    RECORD(ShaderInfo, FIELD(name, "standard"), APPEND(stages, ShaderStage{}), APPEND(attributes, Attribute{}),
           APPEND(blocks, UniformBlock{}), APPEND(buffers, UniformStorageBuffer{}),
           APPEND(samplerTextures, UniformSamplerTexture{}), APPEND(samplers, UniformSampler{}),
           APPEND(textures, UniformTexture{}), APPEND(images, UniformStorageImage{}),
           APPEND(subpassInputs, UniformInputAttachment{}), FIELD(hash, 1))
    RECORD(InputAssemblerInfo, APPEND(attributes, Attribute{}), APPEND(vertexBuffers, nullptr),
           FIELD(indexBuffer, fakeObject<Buffer>(0x1000)), FIELD(indirectBuffer, fakeObject<Buffer>(0x2000)))
    RECORD(DescriptorSetLayoutBinding, FIELD(binding, 0), FIELD(descriptorType, DescriptorType::SAMPLER),
           FIELD(count, 1), FIELD(stageFlags, ShaderStageFlagBit::FRAGMENT), FIELD(access, AccessFlagBit::NONE),
           FIELD(viewDimension, static_cast<ViewDimension>(1)), FIELD(sampleType, static_cast<SampleType>(1)),
           FIELD(format, Format::R8), APPEND(immutableSamplers, nullptr))
    RECORD(DescriptorSetLayoutInfo, APPEND(bindings, DescriptorSetLayoutBinding{}))
    RECORD(DescriptorSetInfo, FIELD(layout, fakeObject<DescriptorSetLayout>(0x1000)))
    RECORD(PipelineLayoutInfo, APPEND(setLayouts, nullptr))
    RECORD(InputState, APPEND(attributes, Attribute{}))
    RECORD(RasterizerState, FIELD(isDiscard, 1), FIELD(polygonMode, PolygonMode::LINE),
           FIELD(shadeModel, static_cast<ShadeModel>(1)), FIELD(cullMode, CullMode::NONE), FIELD(isFrontFaceCCW, 0),
           FIELD(depthBiasEnabled, 1), FIELD(depthBias, 1.F), FIELD(depthBiasClamp, 1.F), FIELD(depthBiasSlop, 1.F),
           FIELD(isDepthClip, 0), FIELD(isMultisample, 1), FIELD(lineWidth, 2.F))
    RECORD(DepthStencilState, FIELD(depthTest, 0), FIELD(depthWrite, 0), FIELD(depthFunc, ComparisonFunc::GREATER),
           FIELD(stencilTestFront, 1), FIELD(stencilFuncFront, ComparisonFunc::EQUAL), FIELD(stencilReadMaskFront, 0),
           FIELD(stencilWriteMaskFront, 0), FIELD(stencilFailOpFront, StencilOp::ZERO),
           FIELD(stencilZFailOpFront, StencilOp::ZERO), FIELD(stencilPassOpFront, StencilOp::REPLACE),
           FIELD(stencilRefFront, 0), FIELD(stencilTestBack, 1), FIELD(stencilFuncBack, ComparisonFunc::EQUAL),
           FIELD(stencilReadMaskBack, 0), FIELD(stencilWriteMaskBack, 0), FIELD(stencilFailOpBack, StencilOp::ZERO),
           FIELD(stencilZFailOpBack, StencilOp::ZERO), FIELD(stencilPassOpBack, StencilOp::REPLACE),
           FIELD(stencilRefBack, 0))
    RECORD(BlendTarget, FIELD(blend, 1), FIELD(blendSrc, BlendFactor::SRC_ALPHA), FIELD(blendDst, BlendFactor::ONE),
           FIELD(blendEq, BlendOp::SUB), FIELD(blendSrcAlpha, BlendFactor::ZERO), FIELD(blendDstAlpha, BlendFactor::ONE),
           FIELD(blendAlphaEq, BlendOp::MAX), FIELD(blendColorMask, ColorMask::R))
    RECORD(BlendState, FIELD(isA2C, 1), FIELD(isIndepend, 1), FIELD(blendColor.x, 1.F),
           APPEND(targets, BlendTarget{}))
    RECORD(PipelineStateInfo, FIELD(shader, fakeObject<Shader>(0x1000)),
           FIELD(pipelineLayout, fakeObject<PipelineLayout>(0x1000)), FIELD(renderPass, fakeObject<RenderPass>(0x1000)),
           APPEND(inputState.attributes, Attribute{}), FIELD(rasterizerState.cullMode, CullMode::FRONT),
           FIELD(depthStencilState.depthTest, 0), FIELD(blendState.isA2C, 1), FIELD(primitive, PrimitiveMode::LINE_LIST),
           FIELD(dynamicStates, static_cast<DynamicStateFlagBit>(1)), FIELD(bindPoint, PipelineBindPoint::COMPUTE),
           FIELD(subpass, 1))
    RECORD(CommandBufferInfo, FIELD(queue, fakeObject<Queue>(0x1000)), FIELD(type, static_cast<CommandBufferType>(1)))
    RECORD(QueueInfo, FIELD(type, static_cast<QueueType>(1)))
    RECORD(QueryPoolInfo, FIELD(type, static_cast<QueryType>(1)), FIELD(maxQueryObjects, 1), FIELD(forceWait, false))
    RECORD(FormatInfo, FIELD(name, "R8"), FIELD(size, 1), FIELD(count, 1), FIELD(type, FormatType::UNORM),
           FIELD(hasAlpha, true), FIELD(hasDepth, true), FIELD(hasStencil, true), FIELD(isCompressed, true))
#undef RECORD
}

#undef APPEND
#undef FIELD

TEST(InfoRecords, SwappedAdjacentFieldsHashApart) {
    // Fields are packed into words in order, so a swap inside one word must still show.
    SubpassDependency a;
    a.srcSubpass = 1;
    SubpassDependency b;
    b.dstSubpass = 1;
    EXPECT_NE(Hasher<SubpassDependency>{}(a), Hasher<SubpassDependency>{}(b));
    BufferInfo c;
    c.usage = BufferUsageBit::TRANSFER_SRC;
    BufferInfo d;
    d.memUsage = MemoryUsageBit::DEVICE;
    EXPECT_NE(Hasher<BufferInfo>{}(c), Hasher<BufferInfo>{}(d));
}

// The word hash of a record equals the fold over its memory read as 64-bit words: an independent
// check of the field packing for the records whose layout has no padding.
uint32_t referenceCombine(uint32_t seed, uint32_t v) {
    uint32_t k = v * 0xCC9E2D51U;
    k = (k << 15) | (k >> 17);
    k *= 0x1B873593U;
    seed ^= k;
    seed = (seed << 13) | (seed >> 19);
    return seed * 5 + 0xE6546B64U;
}

template <typename T>
uint32_t hashOfMemory(const T &record) {
    uint32_t seed = 0;
    const auto *bytes = reinterpret_cast<const uint8_t *>(&record);
    for (size_t offset = 0; offset < sizeof(T); offset += 8) {
        uint64_t w = 0;
        std::memcpy(&w, bytes + offset, std::min<size_t>(8, sizeof(T) - offset));
        const auto hi = static_cast<uint32_t>(w >> 32);
        const auto lo = static_cast<uint32_t>(w);
        seed = referenceCombine(seed, hi ^ (lo + (hi << 6) + (hi >> 2)));
    }
    return seed;
}

TEST(InfoRecords, WordHashesReadTheRecordAsWords) {
    ColorAttachment color{Format::RGBA8, SampleCount::X4, LoadOp::LOAD, StoreOp::DISCARD, fakeObject<GeneralBarrier>(0xABCDEF12345)};
    EXPECT_EQ(Hasher<ColorAttachment>{}(color), hashOfMemory(color));
    DepthStencilAttachment depth;
    depth.format = Format::DEPTH_STENCIL;
    depth.stencilStoreOp = StoreOp::DISCARD;
    EXPECT_EQ(Hasher<DepthStencilAttachment>{}(depth), hashOfMemory(depth));
    BufferInfo buffer{BufferUsageBit::VERTEX, MemoryUsageBit::DEVICE, 1024, 16, BufferFlagBit::HOST_STAGING};
    EXPECT_EQ(sizeof(BufferInfo), 20U);
    EXPECT_EQ(Hasher<BufferInfo>{}(buffer), hashOfMemory(buffer));
    TextureInfo texture;
    texture.format = Format::BC3;
    texture.width = 640;
    texture.height = 480;
    texture.externalRes = fakeObject<void>(0x7F0012345678);
    EXPECT_EQ(Hasher<TextureInfo>{}(texture), hashOfMemory(texture));
    TextureViewInfo view;
    view.texture = fakeObject<Texture>(0x7F0000001000);
    view.planeCount = 2;
    EXPECT_EQ(Hasher<TextureViewInfo>{}(view), hashOfMemory(view));
    GeneralBarrierInfo general{static_cast<AccessFlagBit>(0x80), static_cast<AccessFlagBit>(0x200000), {}, 0};
    EXPECT_EQ(Hasher<GeneralBarrierInfo>{}(general), hashOfMemory(general));
    BufferBarrierInfo bufferBarrier;
    bufferBarrier.size = 256;
    bufferBarrier.discardContents = 0x100000001ULL;
    bufferBarrier.dstQueue = fakeObject<Queue>(0x5000);
    EXPECT_EQ(Hasher<BufferBarrierInfo>{}(bufferBarrier), hashOfMemory(bufferBarrier));
    TextureBarrierInfo textureBarrier;
    textureBarrier.range.planeCount = 2;
    textureBarrier.range.mipLevel = 3;
    textureBarrier.srcQueue = fakeObject<Queue>(0x4000);
    EXPECT_EQ(Hasher<TextureBarrierInfo>{}(textureBarrier), hashOfMemory(textureBarrier));
}

TEST(InfoRecords, Defaults) {
    const BufferInfo buffer;
    EXPECT_EQ(buffer.stride, 1U);
    EXPECT_EQ(buffer.size, 0U);
    const TextureInfo texture;
    EXPECT_EQ(texture.type, TextureType::TEX2D);
    EXPECT_EQ(texture.layerCount, 1U);
    EXPECT_EQ(texture.levelCount, 1U);
    EXPECT_EQ(texture.samples, SampleCount::X1);
    EXPECT_EQ(texture.depth, 1U);

    const BlendState blend;
    ASSERT_EQ(blend.targets.size(), 1U);
    EXPECT_EQ(blend.targets[0].blendSrc, BlendFactor::ONE);
    EXPECT_EQ(blend.targets[0].blendDst, BlendFactor::ZERO);
    EXPECT_EQ(blend.targets[0].blendEq, BlendOp::ADD);
    EXPECT_EQ(blend.targets[0].blendColorMask, ColorMask::ALL);

    const DepthStencilState ds;
    EXPECT_EQ(ds.depthTest, 1U);
    EXPECT_EQ(ds.depthWrite, 1U);
    EXPECT_EQ(ds.depthFunc, ComparisonFunc::LESS);
    for (auto [test, func, readMask, writeMask, fail, zfail, pass, ref] :
         {std::tuple{ds.stencilTestFront, ds.stencilFuncFront, ds.stencilReadMaskFront, ds.stencilWriteMaskFront,
                     ds.stencilFailOpFront, ds.stencilZFailOpFront, ds.stencilPassOpFront, ds.stencilRefFront},
          std::tuple{ds.stencilTestBack, ds.stencilFuncBack, ds.stencilReadMaskBack, ds.stencilWriteMaskBack,
                     ds.stencilFailOpBack, ds.stencilZFailOpBack, ds.stencilPassOpBack, ds.stencilRefBack}}) {
        EXPECT_EQ(test, 0U);
        EXPECT_EQ(func, ComparisonFunc::ALWAYS);
        EXPECT_EQ(readMask, 0xFFFFFFFFU);
        EXPECT_EQ(writeMask, 0xFFFFFFFFU);
        EXPECT_EQ(fail, StencilOp::KEEP);
        EXPECT_EQ(zfail, StencilOp::KEEP);
        EXPECT_EQ(pass, StencilOp::KEEP);
        EXPECT_EQ(ref, 1U);
    }

    const BindingMappingInfo mapping;
    EXPECT_EQ(mapping.setIndices, std::vector<uint32_t>{0});
    EXPECT_EQ(ShaderInfo{}.hash, 0xFFFFFFFFU);
    EXPECT_EQ(DescriptorSetLayoutBinding{}.binding, 0xFFFFFFFFU);
    EXPECT_EQ(SubpassInfo{}.depthStencil, 0xFFFFFFFFU);
    EXPECT_EQ(QueryPoolInfo{}.maxQueryObjects, 32767U);
    EXPECT_EQ(SwapchainInfo{}.vsyncMode, VsyncMode::ON);
    EXPECT_EQ(DeviceCaps{}.clipSpaceMinZ, -1.F);
}

TEST(InfoRecords, PackedSamplerHashRoundTrips) {
    const SamplerInfo defaults;
    const uint32_t hash = Sampler::computeHash(defaults);
    EXPECT_EQ(hash, 2U | 2U << 2 | 7U << 17);
    EXPECT_EQ(Sampler::unpackFromHash(hash), defaults);

    SamplerInfo custom{Filter::ANISOTROPIC, Filter::POINT, Filter::LINEAR, Address::BORDER, Address::CLAMP,
                       Address::MIRROR,     31,            ComparisonFunc::GREATER_EQUAL};
    EXPECT_EQ(Sampler::unpackFromHash(Sampler::computeHash(custom)), custom);
    EXPECT_EQ(Sampler::unpackFromHash(0), (SamplerInfo{Filter::NONE, Filter::NONE, Filter::NONE, Address::WRAP,
                                                       Address::WRAP, Address::WRAP, 0, ComparisonFunc::NEVER}));
}

TEST(InfoRecords, ExclusionsFromEqualityAndHash) {
    SubpassInfo a;
    SubpassInfo b;
    b.shadingRate = 3;
    EXPECT_TRUE(a == b);
    EXPECT_EQ(Hasher<SubpassInfo>{}(a), Hasher<SubpassInfo>{}(b));

    // Signed and unsigned zero hash alike, but equality compares bits.
    Color zero;
    Color negativeZero{-0.F, 0.F, 0.F, 0.F};
    EXPECT_EQ(Hasher<Color>{}(zero), Hasher<Color>{}(negativeZero));
    EXPECT_FALSE(zero == negativeZero);
}

TEST(InfoRecords, AttributeListHashSeesEveryAttributeField) {
    const std::vector<Attribute> base{{"a_position", Format::RGB32F, false, 0, false, 0}};
    const uint32_t h = hashAttributes(base);
    EXPECT_EQ(h, hashAttributes(base));
    EXPECT_NE(hashAttributes({}), h);
    const std::vector<std::function<void(Attribute &)>> changes = {
        [](Attribute &a) { a.name = "a_normal"; },        [](Attribute &a) { a.format = Format::RGBA8; },
        [](Attribute &a) { a.isNormalized = true; },      [](Attribute &a) { a.stream = 1; },
        [](Attribute &a) { a.isInstanced = true; },       [](Attribute &a) { a.location = 2; },
        [](Attribute &a) { a.name = "a_position\xC3"; }, // bytes above 0x7F enter sign-extended
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        std::vector<Attribute> changed = base;
        changes[i](changed[0]);
        EXPECT_NE(hashAttributes(changed), h) << i;
    }
}

} // namespace
} // namespace ox::gfx
