#pragma once

// The rendering half of the Metal-shaped layer: render pass descriptors, render pipeline and
// depth-stencil states, and the render command encoder (dynamic rendering underneath).

#include "layers/metal/Metal.h"

#include <array>

namespace mtl {

enum class LoadAction : uint32_t { DontCare = 0, Load = 1, Clear = 2 };
enum class StoreAction : uint32_t {
    DontCare = 0,
    Store = 1,
    MultisampleResolve = 2,
    StoreAndMultisampleResolve = 3,
    Unknown = 4,
    CustomSampleDepthStore = 5,
};
enum class MultisampleDepthResolveFilter : uint32_t { Sample0 = 0, Min = 1, Max = 2 };
enum class MultisampleStencilResolveFilter : uint32_t { Sample0 = 0, DepthResolvedSample = 1 };
enum class PrimitiveType : uint32_t { Point = 0, Line = 1, LineStrip = 2, Triangle = 3, TriangleStrip = 4 };
enum class PrimitiveTopologyClass : uint32_t { Unspecified = 0, Point = 1, Line = 2, Triangle = 3 };
enum class IndexType : uint32_t { UInt16 = 0, UInt32 = 1 };
enum class CullMode : uint32_t { None = 0, Front = 1, Back = 2 };
enum class Winding : uint32_t { Clockwise = 0, CounterClockwise = 1 };
enum class TriangleFillMode : uint32_t { Fill = 0, Lines = 1 };
enum class DepthClipMode : uint32_t { Clip = 0, Clamp = 1 };
enum class BlendFactor : uint32_t {
    Zero = 0,
    One = 1,
    SourceColor = 2,
    OneMinusSourceColor = 3,
    SourceAlpha = 4,
    OneMinusSourceAlpha = 5,
    DestinationColor = 6,
    OneMinusDestinationColor = 7,
    DestinationAlpha = 8,
    OneMinusDestinationAlpha = 9,
    SourceAlphaSaturated = 10,
    BlendColor = 11,
    OneMinusBlendColor = 12,
    BlendAlpha = 13,
    OneMinusBlendAlpha = 14,
};
enum class BlendOperation : uint32_t { Add = 0, Subtract = 1, ReverseSubtract = 2, Min = 3, Max = 4 };
using ColorWriteMask = uint32_t;
constexpr ColorWriteMask ColorWriteMaskNone = 0;
constexpr ColorWriteMask ColorWriteMaskAlpha = 1;
constexpr ColorWriteMask ColorWriteMaskBlue = 2;
constexpr ColorWriteMask ColorWriteMaskGreen = 4;
constexpr ColorWriteMask ColorWriteMaskRed = 8;
constexpr ColorWriteMask ColorWriteMaskAll = 15;
enum class StencilOperation : uint32_t {
    Keep = 0,
    Zero = 1,
    Replace = 2,
    IncrementClamp = 3,
    DecrementClamp = 4,
    Invert = 5,
    IncrementWrap = 6,
    DecrementWrap = 7,
};
// How a render encoder counts the samples that pass the depth and stencil tests into the pass's
// visibility result buffer: not at all, any (non-zero) or exactly.
enum class VisibilityResultMode : uint32_t { Disabled = 0, Boolean = 1, Counting = 2 };
enum class VertexStepFunction : uint32_t { Constant = 0, PerVertex = 1, PerInstance = 2 };
// The vertex formats that the backend's conversion table names.
enum class VertexFormat : uint32_t {
    Invalid = 0,
    UChar2 = 1, UChar3 = 2, UChar4 = 3, Char2 = 4, Char3 = 5, Char4 = 6,
    UChar2Normalized = 7, UChar3Normalized = 8, UChar4Normalized = 9,
    Char2Normalized = 10, Char3Normalized = 11, Char4Normalized = 12,
    UShort2 = 13, UShort3 = 14, UShort4 = 15, Short2 = 16, Short3 = 17, Short4 = 18,
    UShort2Normalized = 19, UShort3Normalized = 20, UShort4Normalized = 21,
    Short2Normalized = 22, Short3Normalized = 23, Short4Normalized = 24,
    Half2 = 25, Half3 = 26, Half4 = 27,
    Float = 28, Float2 = 29, Float3 = 30, Float4 = 31,
    Int = 32, Int2 = 33, Int3 = 34, Int4 = 35,
    UInt = 36, UInt2 = 37, UInt3 = 38, UInt4 = 39,
    Int1010102Normalized = 40, UInt1010102Normalized = 41, UChar4Normalized_BGRA = 42,
};

struct ClearColor {
    double red{0}, green{0}, blue{0}, alpha{1};
};
struct Viewport {
    double originX{0}, originY{0}, width{0}, height{0}, znear{0}, zfar{1};
};
struct ScissorRect {
    NSUInteger x{0}, y{0}, width{0}, height{0};
};

struct RenderPassAttachmentDescriptor {
    Ref<Texture> texture;
    NSUInteger level{0}, slice{0}, depthPlane{0};
    LoadAction loadAction{LoadAction::DontCare};
    StoreAction storeAction{StoreAction::DontCare};
    Ref<Texture> resolveTexture;
    NSUInteger resolveLevel{0}, resolveSlice{0}, resolveDepthPlane{0};
};
struct RenderPassColorAttachmentDescriptor : RenderPassAttachmentDescriptor {
    ClearColor clearColor{0, 0, 0, 1};
};
struct RenderPassDepthAttachmentDescriptor : RenderPassAttachmentDescriptor {
    double clearDepth{1.0};
    MultisampleDepthResolveFilter depthResolveFilter{MultisampleDepthResolveFilter::Sample0};
};
struct RenderPassStencilAttachmentDescriptor : RenderPassAttachmentDescriptor {
    uint32_t clearStencil{0};
    MultisampleStencilResolveFilter stencilResolveFilter{MultisampleStencilResolveFilter::Sample0};
};

constexpr size_t kMaxColorAttachments = 8;

struct RenderPassDescriptor {
    std::array<RenderPassColorAttachmentDescriptor, kMaxColorAttachments> colorAttachments;
    RenderPassDepthAttachmentDescriptor depthAttachment;
    RenderPassStencilAttachmentDescriptor stencilAttachment;
    NSUInteger renderTargetArrayLength{0};
    // Where setVisibilityResultMode's 64-bit results land when the pass has run; the value at an
    // offset the pass counted into is replaced, other values are left as they are.
    Ref<Buffer> visibilityResultBuffer;
};

struct VertexAttributeDescriptor {
    VertexFormat format{VertexFormat::Invalid};
    NSUInteger offset{0};
    NSUInteger bufferIndex{0};
};
struct VertexBufferLayoutDescriptor {
    NSUInteger stride{0};
    VertexStepFunction stepFunction{VertexStepFunction::PerVertex};
    NSUInteger stepRate{1};
};
constexpr size_t kMaxVertexAttributes = 31;
constexpr size_t kMaxBufferArguments = 31;
struct VertexDescriptor {
    std::array<VertexAttributeDescriptor, kMaxVertexAttributes> attributes;
    std::array<VertexBufferLayoutDescriptor, kMaxBufferArguments> layouts;
};

struct RenderPipelineColorAttachmentDescriptor {
    PixelFormat pixelFormat{PixelFormat::Invalid};
    bool blendingEnabled{false};
    BlendFactor sourceRGBBlendFactor{BlendFactor::One};
    BlendFactor destinationRGBBlendFactor{BlendFactor::Zero};
    BlendOperation rgbBlendOperation{BlendOperation::Add};
    BlendFactor sourceAlphaBlendFactor{BlendFactor::One};
    BlendFactor destinationAlphaBlendFactor{BlendFactor::Zero};
    BlendOperation alphaBlendOperation{BlendOperation::Add};
    ColorWriteMask writeMask{ColorWriteMaskAll};
};

struct RenderPipelineDescriptor {
    Ref<Function> vertexFunction;
    Ref<Function> fragmentFunction;
    VertexDescriptor vertexDescriptor;
    std::array<RenderPipelineColorAttachmentDescriptor, kMaxColorAttachments> colorAttachments;
    PixelFormat depthAttachmentPixelFormat{PixelFormat::Invalid};
    PixelFormat stencilAttachmentPixelFormat{PixelFormat::Invalid};
    NSUInteger sampleCount{1};
    bool alphaToCoverageEnabled{false};
    PrimitiveTopologyClass inputPrimitiveTopology{PrimitiveTopologyClass::Unspecified};
};

struct StencilDescriptor {
    CompareFunction stencilCompareFunction{CompareFunction::Always};
    StencilOperation stencilFailureOperation{StencilOperation::Keep};
    StencilOperation depthFailureOperation{StencilOperation::Keep};
    StencilOperation depthStencilPassOperation{StencilOperation::Keep};
    uint32_t readMask{0xFFFFFFFF};
    uint32_t writeMask{0xFFFFFFFF};
};
struct DepthStencilDescriptor {
    CompareFunction depthCompareFunction{CompareFunction::Always};
    bool depthWriteEnabled{false};
    // Absent stencil descriptors leave stencil testing off for that face.
    bool hasFrontFaceStencil{false};
    StencilDescriptor frontFaceStencil;
    bool hasBackFaceStencil{false};
    StencilDescriptor backFaceStencil;
};

class RenderPipelineState : public Object {
public:
    virtual Device *device() const = 0;
};

class DepthStencilState : public Object {
public:
    virtual Device *device() const = 0;
};

class RenderCommandEncoder : public CommandEncoder {
public:
    virtual void setRenderPipelineState(RenderPipelineState *state) = 0;
    virtual void setVertexBuffer(Buffer *buffer, NSUInteger offset, NSUInteger index) = 0;
    virtual void setVertexBytes(const void *bytes, NSUInteger length, NSUInteger index) = 0;
    virtual void setVertexTexture(Texture *texture, NSUInteger index) = 0;
    virtual void setVertexSamplerState(SamplerState *sampler, NSUInteger index) = 0;
    virtual void setFragmentBuffer(Buffer *buffer, NSUInteger offset, NSUInteger index) = 0;
    virtual void setFragmentBytes(const void *bytes, NSUInteger length, NSUInteger index) = 0;
    virtual void setFragmentTexture(Texture *texture, NSUInteger index) = 0;
    virtual void setFragmentSamplerState(SamplerState *sampler, NSUInteger index) = 0;

    virtual void setViewport(const Viewport &viewport) = 0;
    virtual void setScissorRect(const ScissorRect &rect) = 0;
    virtual void setCullMode(CullMode mode) = 0;
    virtual void setFrontFacingWinding(Winding winding) = 0;
    virtual void setTriangleFillMode(TriangleFillMode mode) = 0;
    virtual void setDepthClipMode(DepthClipMode mode) = 0;
    virtual void setDepthBias(float depthBias, float slopeScale, float clamp) = 0;
    virtual void setStencilReferenceValue(uint32_t value) = 0;
    virtual void setStencilFrontReferenceValue(uint32_t front, uint32_t back) = 0;
    virtual void setBlendColor(float red, float green, float blue, float alpha) = 0;
    virtual void setDepthStencilState(DepthStencilState *state) = 0;
    // Counts the draws that follow into the 8 bytes at `offset` of the visibility result buffer,
    // until the next call. One span per offset and pass: a render pass counts an offset once.
    virtual void setVisibilityResultMode(VisibilityResultMode mode, NSUInteger offset) = 0;

    virtual void drawPrimitives(PrimitiveType type, NSUInteger vertexStart, NSUInteger vertexCount,
                                NSUInteger instanceCount = 1, NSUInteger baseInstance = 0) = 0;
    virtual void drawIndexedPrimitives(PrimitiveType type, NSUInteger indexCount, IndexType indexType,
                                       Buffer *indexBuffer, NSUInteger indexBufferOffset, NSUInteger instanceCount = 1,
                                       int64_t baseVertex = 0, NSUInteger baseInstance = 0) = 0;
    // Metal's drawPrimitives:indirectBuffer: forms; named apart so that a literal 0 is never a buffer.
    virtual void drawPrimitivesIndirect(PrimitiveType type, Buffer *indirectBuffer, NSUInteger indirectBufferOffset) = 0;
    virtual void drawIndexedPrimitivesIndirect(PrimitiveType type, IndexType indexType, Buffer *indexBuffer,
                                               NSUInteger indexBufferOffset, Buffer *indirectBuffer,
                                               NSUInteger indirectBufferOffset) = 0;
};

// Splits one render pass across encoders that may record on different threads; what they record
// runs in the order the sub-encoders were made. End every sub-encoder before this one.
class ParallelRenderCommandEncoder : public CommandEncoder {
public:
    virtual Ref<RenderCommandEncoder> renderCommandEncoder() = 0;
};

} // namespace mtl
