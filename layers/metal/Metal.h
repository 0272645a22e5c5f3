#pragma once

// Metal-shaped objects that execute through Vulkan. Each class has the operations that the
// graphics backend calls and nothing more; the Vulkan side lives in layers/metal/internal.

#include "layers/metal/MetalTypes.h"

namespace ca {
class MetalDrawable;
}

namespace mtl {

class Device;
class CommandQueue;
class CommandBuffer;
class Buffer;
class Texture;
class SamplerState;
class Library;
class Function;
class ComputePipelineState;
class BlitCommandEncoder;
class ComputeCommandEncoder;
// Rendering: layers/metal/MetalRender.h.
class RenderCommandEncoder;
class ParallelRenderCommandEncoder;
class RenderPipelineState;
class DepthStencilState;
struct RenderPassDescriptor;
struct RenderPipelineDescriptor;
struct DepthStencilDescriptor;

struct TextureDescriptor {
    TextureType textureType{TextureType::Type2D};
    PixelFormat pixelFormat{PixelFormat::RGBA8Unorm};
    NSUInteger width{1}, height{1}, depth{1};
    NSUInteger mipmapLevelCount{1};
    NSUInteger sampleCount{1};
    NSUInteger arrayLength{1};
    StorageMode storageMode{StorageMode::Shared};
    CPUCacheMode cpuCacheMode{CPUCacheMode::DefaultCache};
    TextureUsage usage{TextureUsageShaderRead};

    // mipmapped asks for the whole chain down to 1 × 1.
    static TextureDescriptor texture2DDescriptor(PixelFormat format, NSUInteger width, NSUInteger height, bool mipmapped);
    static TextureDescriptor textureCubeDescriptor(PixelFormat format, NSUInteger size, bool mipmapped);
};

struct SamplerDescriptor {
    SamplerMinMagFilter minFilter{SamplerMinMagFilter::Nearest};
    SamplerMinMagFilter magFilter{SamplerMinMagFilter::Nearest};
    SamplerMipFilter mipFilter{SamplerMipFilter::NotMipmapped};
    SamplerAddressMode sAddressMode{SamplerAddressMode::ClampToEdge};
    SamplerAddressMode tAddressMode{SamplerAddressMode::ClampToEdge};
    SamplerAddressMode rAddressMode{SamplerAddressMode::ClampToEdge};
    SamplerBorderColor borderColor{SamplerBorderColor::TransparentBlack};
    NSUInteger maxAnisotropy{1};
    CompareFunction compareFunction{CompareFunction::Never};
    bool normalizedCoordinates{true};
    float lodMinClamp{0.0f};
    float lodMaxClamp{1000.0f};
};

// Where a shader resource sits in Metal's argument tables: the index its translation gave it.
struct ResourceBinding {
    uint32_t descriptorSet{0};
    uint32_t binding{0};
    uint32_t buffer{0};
    uint32_t texture{0};
    uint32_t sampler{0};
};

// The layer cannot compile the Metal shading language: besides the Metal text (kept for
// diagnostics) a library is made from the SPIR-V of the same shader and the Metal index of
// each of its resources. A resource missing from the table takes its binding number as index.
struct CompileOptions {
    std::vector<uint32_t> spirv;
    std::vector<ResourceBinding> resourceBindings;
};

class Resource : public Object {
public:
    virtual Device *device() const = 0;
    virtual StorageMode storageMode() const = 0;
    virtual CPUCacheMode cpuCacheMode() const = 0;
};

class Buffer : public Resource {
public:
    virtual NSUInteger length() const = 0;
    virtual ResourceOptions resourceOptions() const = 0;
    // The CPU address of the buffer's memory; nullptr for private storage.
    virtual void *contents() const = 0;
    // Makes CPU writes in the range visible to the GPU (managed storage).
    virtual void didModifyRange(Range range) = 0;
};

class Texture : public Resource {
public:
    virtual TextureType textureType() const = 0;
    virtual PixelFormat pixelFormat() const = 0;
    virtual NSUInteger width() const = 0;
    virtual NSUInteger height() const = 0;
    virtual NSUInteger depth() const = 0;
    virtual NSUInteger mipmapLevelCount() const = 0;
    virtual NSUInteger arrayLength() const = 0;
    virtual NSUInteger sampleCount() const = 0;
    virtual TextureUsage usage() const = 0;
    virtual Texture *parentTexture() const = 0;
    virtual NSUInteger parentRelativeLevel() const = 0;
    virtual NSUInteger parentRelativeSlice() const = 0;

    // Copies CPU bytes into a region of one level and slice (not for private storage).
    // bytesPerRow counts one row of texels, or of blocks for block-compressed formats.
    virtual void replaceRegion(const Region &region, NSUInteger level, NSUInteger slice, const void *bytes,
                               NSUInteger bytesPerRow, NSUInteger bytesPerImage) = 0;
    void replaceRegion(const Region &region, NSUInteger level, const void *bytes, NSUInteger bytesPerRow) {
        replaceRegion(region, level, 0, bytes, bytesPerRow, 0);
    }
    // Copies a region of one level and slice to CPU memory (not for private storage).
    virtual void getBytes(void *bytes, NSUInteger bytesPerRow, NSUInteger bytesPerImage, const Region &region,
                          NSUInteger level, NSUInteger slice) = 0;
    void getBytes(void *bytes, NSUInteger bytesPerRow, const Region &region, NSUInteger level) {
        getBytes(bytes, bytesPerRow, 0, region, level, 0);
    }

    virtual Ref<Texture> newTextureView(PixelFormat format) = 0;
    virtual Ref<Texture> newTextureView(PixelFormat format, TextureType type, Range levels, Range slices) = 0;
};

class SamplerState : public Object {
public:
    virtual Device *device() const = 0;
};

class Function : public Object {
public:
    virtual Device *device() const = 0;
    virtual const std::string &name() const = 0;
};

class Library : public Object {
public:
    virtual Device *device() const = 0;
    // The Metal text the library was made from, for diagnostics.
    virtual const std::string &source() const = 0;
    virtual std::vector<std::string> functionNames() const = 0;
    virtual Ref<Function> newFunctionWithName(const std::string &name) = 0;
};

class ComputePipelineState : public Object {
public:
    virtual Device *device() const = 0;
    virtual NSUInteger maxTotalThreadsPerThreadgroup() const = 0;
};

using CommandBufferHandler = std::function<void(CommandBuffer &)>;

class CommandEncoder : public Object {
public:
    virtual void endEncoding() = 0;
};

class BlitCommandEncoder : public CommandEncoder {
public:
    virtual void copyFromBuffer(Buffer *source, NSUInteger sourceOffset, Buffer *destination,
                                NSUInteger destinationOffset, NSUInteger size) = 0;
    virtual void copyFromBuffer(Buffer *source, NSUInteger sourceOffset, NSUInteger sourceBytesPerRow,
                                NSUInteger sourceBytesPerImage, Size sourceSize, Texture *destination,
                                NSUInteger destinationSlice, NSUInteger destinationLevel, Origin destinationOrigin) = 0;
    virtual void copyFromTexture(Texture *source, NSUInteger sourceSlice, NSUInteger sourceLevel, Origin sourceOrigin,
                                 Size sourceSize, Buffer *destination, NSUInteger destinationOffset,
                                 NSUInteger destinationBytesPerRow, NSUInteger destinationBytesPerImage) = 0;
    virtual void copyFromTexture(Texture *source, NSUInteger sourceSlice, NSUInteger sourceLevel, Origin sourceOrigin,
                                 Size sourceSize, Texture *destination, NSUInteger destinationSlice,
                                 NSUInteger destinationLevel, Origin destinationOrigin) = 0;
    virtual void generateMipmapsForTexture(Texture *texture) = 0;
    virtual void fillBuffer(Buffer *buffer, Range range, uint8_t value) = 0;
};

class ComputeCommandEncoder : public CommandEncoder {
public:
    virtual void setComputePipelineState(ComputePipelineState *state) = 0;
    virtual void setBuffer(Buffer *buffer, NSUInteger offset, NSUInteger index) = 0;
    virtual void setBytes(const void *bytes, NSUInteger length, NSUInteger index) = 0;
    virtual void setTexture(Texture *texture, NSUInteger index) = 0;
    virtual void setSamplerState(SamplerState *sampler, NSUInteger index) = 0;
    virtual void dispatchThreadgroups(Size threadgroupsPerGrid, Size threadsPerThreadgroup) = 0;
    virtual void dispatchThreadgroupsWithIndirectBuffer(Buffer *indirectBuffer, NSUInteger indirectBufferOffset,
                                                        Size threadsPerThreadgroup) = 0;
};

class CommandBuffer : public Object {
public:
    virtual Device *device() const = 0;
    virtual CommandQueue *commandQueue() const = 0;
    // Reserves this command buffer's place in its queue's order; commit enqueues if needed.
    virtual void enqueue() = 0;
    virtual void commit() = 0;
    // Handlers run on the layer's completion thread, in the order they were added.
    virtual void addCompletedHandler(CommandBufferHandler handler) = 0;
    virtual void waitUntilCompleted() = 0;
    virtual CommandBufferStatus status() const = 0;
    virtual CommandBufferError error() const = 0;
    // The device timeline serial this command buffer's work signals: given when the layer hands
    // it to the GPU (commit, or later when one enqueued before it is still open), 0 until then
    // and for one that never reached the GPU.
    virtual uint64_t serial() const = 0;
    virtual Ref<BlitCommandEncoder> blitCommandEncoder() = 0;
    virtual Ref<ComputeCommandEncoder> computeCommandEncoder() = 0;
    virtual Ref<RenderCommandEncoder> renderCommandEncoderWithDescriptor(const RenderPassDescriptor &descriptor) = 0;
    virtual Ref<ParallelRenderCommandEncoder> parallelRenderCommandEncoderWithDescriptor(
        const RenderPassDescriptor &descriptor) = 0;
    // Shows the drawable once this command buffer's work is done (layers/metal/QuartzCore.h).
    virtual void presentDrawable(ca::MetalDrawable *drawable) = 0;
};

class CommandQueue : public Object {
public:
    virtual Device *device() const = 0;
    virtual Ref<CommandBuffer> commandBuffer() = 0;
};

class Device : public Object {
public:
    virtual const std::string &name() const = 0;
    virtual bool supportsFeatureSet(FeatureSet featureSet) const = 0;
    virtual bool supportsFamily(GPUFamily family) const = 0;
    virtual bool supportsTextureSampleCount(NSUInteger sampleCount) const = 0;
    virtual bool supportsBCTextureCompression() const = 0;
    virtual PixelFormatCapabilities pixelFormatCapabilities(PixelFormat format) const = 0;
    virtual Size maxThreadsPerThreadgroup() const = 0;
    // The largest buffer the device can make, in bytes; newBuffer refuses longer ones.
    virtual NSUInteger maxBufferLength() const = 0;
    // The device timeline: every submission to the GPU takes the next serial. Submitted is the
    // latest taken; completed the latest whose work is done and whose completed handlers ran,
    // with everything submitted before it.
    virtual uint64_t submittedSerial() const = 0;
    virtual uint64_t completedSerial() const = 0;

    virtual Ref<CommandQueue> newCommandQueue() = 0;
    virtual Ref<Buffer> newBuffer(NSUInteger length, ResourceOptions options) = 0;
    virtual Ref<Texture> newTexture(const TextureDescriptor &descriptor) = 0;
    virtual Ref<SamplerState> newSamplerState(const SamplerDescriptor &descriptor) = 0;
    virtual Ref<Library> newLibraryWithSource(const std::string &source, const CompileOptions &options,
                                              Error *error) = 0;
    virtual Ref<ComputePipelineState> newComputePipelineStateWithFunction(Function *function, Error *error) = 0;
    virtual Ref<RenderPipelineState> newRenderPipelineStateWithDescriptor(const RenderPipelineDescriptor &descriptor,
                                                                          Error *error) = 0;
    virtual Ref<DepthStencilState> newDepthStencilStateWithDescriptor(const DepthStencilDescriptor &descriptor) = 0;
};

// The device on this machine: a discrete or integrated GPU before a virtual one before the CPU
// driver; OX_VULKAN_DEVICE (a device index or part of its name) forces a choice. Nothing when
// there is no usable Vulkan 1.3 driver.
Ref<Device> createSystemDefaultDevice();

} // namespace mtl
