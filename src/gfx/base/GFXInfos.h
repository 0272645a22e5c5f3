#pragma once

// The value records from which gfx objects are made and with which commands are described.
// Field names, their order and their defaults are read and written by script through the gfx
// bindings. Object fields are non-owning references, null by default.

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "gfx/base/GFXDef.h"

namespace ox::gfx {

class GFXObject;
class Buffer;
class Texture;
class Sampler;
class Shader;
class InputAssembler;
class RenderPass;
class Framebuffer;
class DescriptorSetLayout;
class DescriptorSet;
class PipelineLayout;
class PipelineState;
class CommandBuffer;
class Queue;
class QueryPool;
class Swapchain;
class GeneralBarrier;
class TextureBarrier;
class BufferBarrier;

// --- small values ---------------------------------------------------------------------------

struct Size {
    uint32_t x{0};
    uint32_t y{0};
    uint32_t z{0};
    bool operator==(const Size &) const = default;
};

struct Offset {
    int32_t x{0};
    int32_t y{0};
    int32_t z{0};
    bool operator==(const Offset &) const = default;
};

struct Extent {
    uint32_t width{0};
    uint32_t height{0};
    uint32_t depth{1};
    bool operator==(const Extent &) const = default;
};

struct Rect {
    int32_t x{0};
    int32_t y{0};
    uint32_t width{0};
    uint32_t height{0};
    bool operator==(const Rect &) const = default;
};

struct Viewport {
    int32_t left{0};
    int32_t top{0};
    uint32_t width{0};
    uint32_t height{0};
    float minDepth{0.F};
    float maxDepth{1.F};
    // Floats compare by their bits.
    bool operator==(const Viewport &o) const {
        return left == o.left && top == o.top && width == o.width && height == o.height &&
               std::bit_cast<uint32_t>(minDepth) == std::bit_cast<uint32_t>(o.minDepth) &&
               std::bit_cast<uint32_t>(maxDepth) == std::bit_cast<uint32_t>(o.maxDepth);
    }
};

struct Color {
    float x{0.F};
    float y{0.F};
    float z{0.F};
    float w{0.F};
    bool operator==(const Color &o) const {
        return std::bit_cast<uint32_t>(x) == std::bit_cast<uint32_t>(o.x) &&
               std::bit_cast<uint32_t>(y) == std::bit_cast<uint32_t>(o.y) &&
               std::bit_cast<uint32_t>(z) == std::bit_cast<uint32_t>(o.z) &&
               std::bit_cast<uint32_t>(w) == std::bit_cast<uint32_t>(o.w);
    }
};

struct MarkerInfo {
    std::string name;
    Color color;
    bool operator==(const MarkerInfo &) const = default;
};

struct TextureSubresLayers {
    uint32_t mipLevel{0};
    uint32_t baseArrayLayer{0};
    uint32_t layerCount{1};
    bool operator==(const TextureSubresLayers &) const = default;
};

struct TextureSubresRange {
    uint32_t baseMipLevel{0};
    uint32_t levelCount{1};
    uint32_t baseArrayLayer{0};
    uint32_t layerCount{1};
    bool operator==(const TextureSubresRange &) const = default;
};

struct TextureCopy {
    TextureSubresLayers srcSubres;
    Offset srcOffset;
    TextureSubresLayers dstSubres;
    Offset dstOffset;
    Extent extent;
    bool operator==(const TextureCopy &) const = default;
};

struct TextureBlit {
    TextureSubresLayers srcSubres;
    Offset srcOffset;
    Extent srcExtent;
    TextureSubresLayers dstSubres;
    Offset dstOffset;
    Extent dstExtent;
    bool operator==(const TextureBlit &) const = default;
};

struct BufferTextureCopy {
    uint32_t buffOffset{0};
    uint32_t buffStride{0};
    uint32_t buffTexHeight{0};
    Offset texOffset;
    Extent texExtent;
    TextureSubresLayers texSubres;
    bool operator==(const BufferTextureCopy &) const = default;
};

struct DrawInfo {
    uint32_t vertexCount{0};
    uint32_t firstVertex{0};
    uint32_t indexCount{0};
    uint32_t firstIndex{0};
    int32_t vertexOffset{0};
    uint32_t instanceCount{0};
    uint32_t firstInstance{0};
    bool operator==(const DrawInfo &) const = default;
};

struct DispatchInfo {
    uint32_t groupCountX{0};
    uint32_t groupCountY{0};
    uint32_t groupCountZ{0};
    Buffer *indirectBuffer{nullptr};
    uint32_t indirectOffset{0};
    bool operator==(const DispatchInfo &) const = default;
};

struct IndirectBuffer {
    std::vector<DrawInfo> drawInfos;
    bool operator==(const IndirectBuffer &) const = default;
};

struct MemoryStatus {
    uint32_t bufferSize{0};
    uint32_t textureSize{0};
    bool operator==(const MemoryStatus &) const = default;
};

struct DynamicStencilStates {
    uint32_t writeMask{0};
    uint32_t compareMask{0};
    uint32_t reference{0};
    bool operator==(const DynamicStencilStates &) const = default;
};

struct DynamicStates {
    Viewport viewport;
    Rect scissor;
    Color blendConstant;
    float lineWidth{1.F};
    float depthBiasConstant{0.F};
    float depthBiasClamp{0.F};
    float depthBiasSlope{0.F};
    float depthMinBounds{0.F};
    float depthMaxBounds{0.F};
    DynamicStencilStates stencilStatesFront;
    DynamicStencilStates stencilStatesBack;
    bool operator==(const DynamicStates &) const = default;
};

struct ResourceRange {
    uint32_t width{0};
    uint32_t height{0};
    uint32_t depthOrArraySize{0};
    uint32_t firstSlice{0};
    uint32_t numSlices{0};
    uint32_t mipLevel{0};
    uint32_t levelCount{0};
    uint32_t basePlane{0};
    uint32_t planeCount{0};
    bool operator==(const ResourceRange &) const = default;
};

// --- device records -------------------------------------------------------------------------

struct DeviceCaps {
    uint32_t maxVertexAttributes{0};
    uint32_t maxVertexUniformVectors{0};
    uint32_t maxFragmentUniformVectors{0};
    uint32_t maxTextureUnits{0};
    uint32_t maxImageUnits{0};
    uint32_t maxVertexTextureUnits{0};
    uint32_t maxColorRenderTargets{0};
    uint32_t maxShaderStorageBufferBindings{0};
    uint32_t maxShaderStorageBlockSize{0};
    uint32_t maxUniformBufferBindings{0};
    uint32_t maxUniformBlockSize{0};
    uint32_t maxTextureSize{0};
    uint32_t maxCubeMapTextureSize{0};
    uint32_t maxArrayTextureLayers{0};
    uint32_t max3DTextureSize{0};
    uint32_t uboOffsetAlignment{1};
    uint32_t maxComputeSharedMemorySize{0};
    uint32_t maxComputeWorkGroupInvocations{0};
    Size maxComputeWorkGroupSize;
    Size maxComputeWorkGroupCount;
    bool supportQuery{false};
    bool supportVariableRateShading{false};
    bool supportSubPassShading{false};
    float clipSpaceMinZ{-1.F};
    float screenSpaceSignY{1.F};
    float clipSpaceSignY{1.F};
    bool operator==(const DeviceCaps &) const = default;
};

struct DeviceOptions {
    bool enableBarrierDeduce{true};
    bool operator==(const DeviceOptions &) const = default;
};

struct BindingMappingInfo {
    std::vector<uint32_t> maxBlockCounts{0};
    std::vector<uint32_t> maxSamplerTextureCounts{0};
    std::vector<uint32_t> maxSamplerCounts{0};
    std::vector<uint32_t> maxTextureCounts{0};
    std::vector<uint32_t> maxBufferCounts{0};
    std::vector<uint32_t> maxImageCounts{0};
    std::vector<uint32_t> maxSubpassInputCounts{0};
    std::vector<uint32_t> setIndices{0};
    bool operator==(const BindingMappingInfo &) const = default;
};

struct DeviceInfo {
    BindingMappingInfo bindingMappingInfo;
    bool operator==(const DeviceInfo &) const = default;
};

struct SwapchainInfo {
    uint32_t windowId{0};
    void *windowHandle{nullptr};
    VsyncMode vsyncMode{VsyncMode::ON};
    uint32_t width{0};
    uint32_t height{0};
    bool operator==(const SwapchainInfo &) const = default;
};

// Used inside the gfx layer only: describes one swapchain image.
struct SwapchainTextureInfo {
    Swapchain *swapchain{nullptr};
    Format format{Format::UNKNOWN};
    uint32_t width{0};
    uint32_t height{0};
    bool operator==(const SwapchainTextureInfo &) const = default;
};

// --- resource records -----------------------------------------------------------------------

struct BufferInfo {
    BufferUsageBit usage{BufferUsageBit::NONE};
    MemoryUsageBit memUsage{MemoryUsageBit::NONE};
    uint32_t size{0};
    uint32_t stride{1};
    BufferFlagBit flags{BufferFlagBit::NONE};
    bool operator==(const BufferInfo &) const = default;
};

struct BufferViewInfo {
    Buffer *buffer{nullptr};
    uint32_t offset{0};
    uint32_t range{0};
    bool operator==(const BufferViewInfo &) const = default;
};

struct TextureInfo {
    TextureType type{TextureType::TEX2D};
    TextureUsageBit usage{TextureUsageBit::NONE};
    Format format{Format::UNKNOWN};
    uint32_t width{0};
    uint32_t height{0};
    TextureFlagBit flags{TextureFlagBit::NONE};
    uint32_t layerCount{1};
    uint32_t levelCount{1};
    SampleCount samples{SampleCount::X1};
    uint32_t depth{1};
    void *externalRes{nullptr};
    bool operator==(const TextureInfo &) const = default;
};

struct TextureViewInfo {
    Texture *texture{nullptr};
    TextureType type{TextureType::TEX2D};
    Format format{Format::UNKNOWN};
    uint32_t baseLevel{0};
    uint32_t levelCount{1};
    uint32_t baseLayer{0};
    uint32_t layerCount{1};
    uint32_t basePlane{0};
    uint32_t planeCount{1};
    bool operator==(const TextureViewInfo &) const = default;
};

struct SamplerInfo {
    Filter minFilter{Filter::LINEAR};
    Filter magFilter{Filter::LINEAR};
    Filter mipFilter{Filter::NONE};
    Address addressU{Address::WRAP};
    Address addressV{Address::WRAP};
    Address addressW{Address::WRAP};
    uint32_t maxAnisotropy{0};
    ComparisonFunc cmpFunc{ComparisonFunc::ALWAYS};
    bool operator==(const SamplerInfo &) const = default;
};

// --- shader records -------------------------------------------------------------------------

struct ShaderStage {
    ShaderStageFlagBit stage{ShaderStageFlagBit::NONE};
    std::string source;
    bool operator==(const ShaderStage &) const = default;
};

struct Attribute {
    std::string name;
    Format format{Format::UNKNOWN};
    bool isNormalized{false};
    uint32_t stream{0};
    bool isInstanced{false};
    uint32_t location{0};
    bool operator==(const Attribute &) const = default;
};

struct Uniform {
    std::string name;
    Type type{Type::UNKNOWN};
    uint32_t count{0};
    bool operator==(const Uniform &) const = default;
};

struct UniformBlock {
    uint32_t set{0};
    uint32_t binding{0};
    std::string name;
    std::vector<Uniform> members;
    uint32_t count{0};
    uint32_t flattened{0};
    bool operator==(const UniformBlock &) const = default;
};

struct UniformSamplerTexture {
    uint32_t set{0};
    uint32_t binding{0};
    std::string name;
    Type type{Type::UNKNOWN};
    uint32_t count{0};
    uint32_t flattened{0};
    bool operator==(const UniformSamplerTexture &) const = default;
};

struct UniformSampler {
    uint32_t set{0};
    uint32_t binding{0};
    std::string name;
    uint32_t count{0};
    uint32_t flattened{0};
    bool operator==(const UniformSampler &) const = default;
};

struct UniformTexture {
    uint32_t set{0};
    uint32_t binding{0};
    std::string name;
    Type type{Type::UNKNOWN};
    uint32_t count{0};
    uint32_t flattened{0};
    bool operator==(const UniformTexture &) const = default;
};

struct UniformStorageImage {
    uint32_t set{0};
    uint32_t binding{0};
    std::string name;
    Type type{Type::UNKNOWN};
    uint32_t count{0};
    MemoryAccessBit memoryAccess{MemoryAccessBit::READ_WRITE};
    uint32_t flattened{0};
    bool operator==(const UniformStorageImage &) const = default;
};

struct UniformStorageBuffer {
    uint32_t set{0};
    uint32_t binding{0};
    std::string name;
    uint32_t count{0};
    MemoryAccessBit memoryAccess{MemoryAccessBit::READ_WRITE};
    uint32_t flattened{0};
    bool operator==(const UniformStorageBuffer &) const = default;
};

struct UniformInputAttachment {
    uint32_t set{0};
    uint32_t binding{0};
    std::string name;
    uint32_t count{0};
    uint32_t flattened{0};
    bool operator==(const UniformInputAttachment &) const = default;
};

struct ShaderInfo {
    std::string name;
    std::vector<ShaderStage> stages;
    std::vector<Attribute> attributes;
    std::vector<UniformBlock> blocks;
    std::vector<UniformStorageBuffer> buffers;
    std::vector<UniformSamplerTexture> samplerTextures;
    std::vector<UniformSampler> samplers;
    std::vector<UniformTexture> textures;
    std::vector<UniformStorageImage> images;
    std::vector<UniformInputAttachment> subpassInputs;
    uint32_t hash{INVALID_BINDING}; // not computed
    bool operator==(const ShaderInfo &) const = default;
};

// --- input and render-pass records ----------------------------------------------------------

struct InputAssemblerInfo {
    std::vector<Attribute> attributes;
    std::vector<Buffer *> vertexBuffers;
    Buffer *indexBuffer{nullptr};
    Buffer *indirectBuffer{nullptr};
    bool operator==(const InputAssemblerInfo &) const = default;
};

struct ColorAttachment {
    Format format{Format::UNKNOWN};
    SampleCount sampleCount{SampleCount::X1};
    LoadOp loadOp{LoadOp::CLEAR};
    StoreOp storeOp{StoreOp::STORE};
    GeneralBarrier *barrier{nullptr};
    bool operator==(const ColorAttachment &) const = default;
};

struct DepthStencilAttachment {
    Format format{Format::UNKNOWN};
    SampleCount sampleCount{SampleCount::X1};
    LoadOp depthLoadOp{LoadOp::CLEAR};
    StoreOp depthStoreOp{StoreOp::STORE};
    LoadOp stencilLoadOp{LoadOp::CLEAR};
    StoreOp stencilStoreOp{StoreOp::STORE};
    GeneralBarrier *barrier{nullptr};
    bool operator==(const DepthStencilAttachment &) const = default;
};

struct SubpassInfo {
    std::vector<uint32_t> inputs;
    std::vector<uint32_t> colors;
    std::vector<uint32_t> resolves;
    std::vector<uint32_t> preserves;
    uint32_t depthStencil{INVALID_BINDING};
    uint32_t depthStencilResolve{INVALID_BINDING};
    uint32_t shadingRate{INVALID_BINDING};
    ResolveMode depthResolveMode{ResolveMode::NONE};
    ResolveMode stencilResolveMode{ResolveMode::NONE};
    // The shading-rate attachment takes no part in equality (nor in the hash).
    bool operator==(const SubpassInfo &o) const {
        return inputs == o.inputs && colors == o.colors && resolves == o.resolves && preserves == o.preserves &&
               depthStencil == o.depthStencil && depthStencilResolve == o.depthStencilResolve &&
               depthResolveMode == o.depthResolveMode && stencilResolveMode == o.stencilResolveMode;
    }
};

struct SubpassDependency {
    uint32_t srcSubpass{0};
    uint32_t dstSubpass{0};
    GeneralBarrier *generalBarrier{nullptr};
    AccessFlagBit prevAccesses{AccessFlagBit::NONE};
    AccessFlagBit nextAccesses{AccessFlagBit::NONE};
    bool operator==(const SubpassDependency &) const = default;
};

struct RenderPassInfo {
    std::vector<ColorAttachment> colorAttachments;
    DepthStencilAttachment depthStencilAttachment;
    DepthStencilAttachment depthStencilResolveAttachment;
    std::vector<SubpassInfo> subpasses;
    std::vector<SubpassDependency> dependencies;
    bool operator==(const RenderPassInfo &) const = default;
};

struct FramebufferInfo {
    RenderPass *renderPass{nullptr};
    std::vector<Texture *> colorTextures;
    Texture *depthStencilTexture{nullptr};
    Texture *depthStencilResolveTexture{nullptr};
    // Same attachments (by object, native resource and hash) and compatible render passes (equal
    // hashes); the resolve texture takes no part.
    bool operator==(const FramebufferInfo &o) const;
};

// --- descriptor records ---------------------------------------------------------------------

struct DescriptorSetLayoutBinding {
    uint32_t binding{INVALID_BINDING};
    DescriptorType descriptorType{DescriptorType::UNKNOWN};
    uint32_t count{0};
    ShaderStageFlagBit stageFlags{ShaderStageFlagBit::NONE};
    AccessFlagBit access{static_cast<AccessFlagBit>(0x1)};
    ViewDimension viewDimension{};
    SampleType sampleType{};
    Format format{Format::UNKNOWN};
    std::vector<Sampler *> immutableSamplers;
    bool operator==(const DescriptorSetLayoutBinding &) const = default;
};

struct DescriptorSetLayoutInfo {
    std::vector<DescriptorSetLayoutBinding> bindings;
    bool operator==(const DescriptorSetLayoutInfo &) const = default;
};

struct DescriptorSetInfo {
    DescriptorSetLayout *layout{nullptr};
    bool operator==(const DescriptorSetInfo &) const = default;
};

struct PipelineLayoutInfo {
    std::vector<DescriptorSetLayout *> setLayouts;
    bool operator==(const PipelineLayoutInfo &) const = default;
};

// --- pipeline records -----------------------------------------------------------------------

struct InputState {
    std::vector<Attribute> attributes;
    bool operator==(const InputState &) const = default;
};

struct RasterizerState {
    uint32_t isDiscard{0};
    PolygonMode polygonMode{PolygonMode::FILL};
    ShadeModel shadeModel{};
    CullMode cullMode{CullMode::BACK};
    uint32_t isFrontFaceCCW{1};
    uint32_t depthBiasEnabled{0};
    float depthBias{0.F};
    float depthBiasClamp{0.F};
    float depthBiasSlop{0.F};
    uint32_t isDepthClip{1};
    uint32_t isMultisample{0};
    float lineWidth{1.F};
    bool operator==(const RasterizerState &) const = default;
};

struct DepthStencilState {
    uint32_t depthTest{1};
    uint32_t depthWrite{1};
    ComparisonFunc depthFunc{ComparisonFunc::LESS};
    uint32_t stencilTestFront{0};
    ComparisonFunc stencilFuncFront{ComparisonFunc::ALWAYS};
    uint32_t stencilReadMaskFront{0xFFFFFFFFU};
    uint32_t stencilWriteMaskFront{0xFFFFFFFFU};
    StencilOp stencilFailOpFront{StencilOp::KEEP};
    StencilOp stencilZFailOpFront{StencilOp::KEEP};
    StencilOp stencilPassOpFront{StencilOp::KEEP};
    uint32_t stencilRefFront{1};
    uint32_t stencilTestBack{0};
    ComparisonFunc stencilFuncBack{ComparisonFunc::ALWAYS};
    uint32_t stencilReadMaskBack{0xFFFFFFFFU};
    uint32_t stencilWriteMaskBack{0xFFFFFFFFU};
    StencilOp stencilFailOpBack{StencilOp::KEEP};
    StencilOp stencilZFailOpBack{StencilOp::KEEP};
    StencilOp stencilPassOpBack{StencilOp::KEEP};
    uint32_t stencilRefBack{1};
    bool operator==(const DepthStencilState &) const = default;
};

struct BlendTarget {
    uint32_t blend{0};
    BlendFactor blendSrc{BlendFactor::ONE};
    BlendFactor blendDst{BlendFactor::ZERO};
    BlendOp blendEq{BlendOp::ADD};
    BlendFactor blendSrcAlpha{BlendFactor::ONE};
    BlendFactor blendDstAlpha{BlendFactor::ZERO};
    BlendOp blendAlphaEq{BlendOp::ADD};
    ColorMask blendColorMask{ColorMask::ALL};
    bool operator==(const BlendTarget &) const = default;
};

struct BlendState {
    uint32_t isA2C{0};
    uint32_t isIndepend{0};
    Color blendColor;
    // One value-initialised target built in place: a braced list would copy it from a temporary
    // array, which GCC reports as possibly uninitialised when the constructor is inlined.
    std::vector<BlendTarget> targets = std::vector<BlendTarget>(1);
    bool operator==(const BlendState &) const = default;
};

struct PipelineStateInfo {
    Shader *shader{nullptr};
    PipelineLayout *pipelineLayout{nullptr};
    RenderPass *renderPass{nullptr};
    InputState inputState;
    RasterizerState rasterizerState;
    DepthStencilState depthStencilState;
    BlendState blendState;
    PrimitiveMode primitive{PrimitiveMode::TRIANGLE_LIST};
    DynamicStateFlagBit dynamicStates{DynamicStateFlagBit::NONE};
    PipelineBindPoint bindPoint{PipelineBindPoint::GRAPHICS};
    uint32_t subpass{0};
    bool operator==(const PipelineStateInfo &) const = default;
};

// --- queue and barrier records --------------------------------------------------------------

struct CommandBufferInfo {
    Queue *queue{nullptr};
    CommandBufferType type{CommandBufferType::PRIMARY};
    bool operator==(const CommandBufferInfo &) const = default;
};

struct QueueInfo {
    QueueType type{QueueType::GRAPHICS};
    bool operator==(const QueueInfo &) const = default;
};

struct QueryPoolInfo {
    QueryType type{QueryType::OCCLUSION};
    uint32_t maxQueryObjects{32767};
    bool forceWait{true};
    bool operator==(const QueryPoolInfo &) const = default;
};

struct GeneralBarrierInfo {
    AccessFlagBit prevAccesses{AccessFlagBit::NONE};
    AccessFlagBit nextAccesses{AccessFlagBit::NONE};
    BarrierType type{};
    uint32_t _padding{0};
    bool operator==(const GeneralBarrierInfo &) const = default;
};

struct TextureBarrierInfo {
    AccessFlagBit prevAccesses{AccessFlagBit::NONE};
    AccessFlagBit nextAccesses{AccessFlagBit::NONE};
    BarrierType type{};
    ResourceRange range;
    uint64_t discardContents{0};
    Queue *srcQueue{nullptr};
    Queue *dstQueue{nullptr};
    bool operator==(const TextureBarrierInfo &) const = default;
};

struct BufferBarrierInfo {
    AccessFlagBit prevAccesses{AccessFlagBit::NONE};
    AccessFlagBit nextAccesses{AccessFlagBit::NONE};
    BarrierType type{};
    uint32_t offset{0};
    uint32_t size{0};
    uint32_t _padding{0};
    uint64_t discardContents{0};
    Queue *srcQueue{nullptr};
    Queue *dstQueue{nullptr};
    bool operator==(const BufferBarrierInfo &) const = default;
};

using BufferList = std::vector<Buffer *>;
using TextureList = std::vector<Texture *>;
using CommandBufferList = std::vector<CommandBuffer *>;
using AttributeList = std::vector<Attribute>;

} // namespace ox::gfx

#include "gfx/base/GFXHash.h"
