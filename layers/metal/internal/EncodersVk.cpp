#include "base/Log.h"
#include "layers/metal/internal/CommandsVk.h"
#include "layers/metal/internal/ResourcesVk.h"
#include "layers/metal/internal/ShadersVk.h"

#include <algorithm>

namespace mtl::internal {
namespace {

using ull = unsigned long long;

bool checkIndex(const char *what, NSUInteger index, uint32_t count) {
    OX_FAIL_IF(index >= count, false,
               "Metal layer: %s index %llu is beyond the argument table (%u entries)", what, static_cast<ull>(index),
               count);
    return true;
}

} // namespace

void bindStageBuffer(CommandBufferVk &cb, StageBindings &stage, const char *kind, const char *call, Buffer *buffer,
                     NSUInteger offset, NSUInteger index) {
    if (!checkIndex("buffer", index, kMaxBufferSlots)) return;
    auto *b = static_cast<BufferVk *>(buffer);
    OX_FAIL_IF(b && offset > b->length(), ,
               "Metal layer: %s offset %llu is past the buffer", call, static_cast<ull>(offset));
    cb.log(kind, call, {index, offset});
    if (!cb.use(b, call)) b = nullptr;
    stage.buffers[index] = b ? BoundBuffer{b->vkBuffer(), offset, b->length() - offset} : BoundBuffer{};
}

void bindStageBytes(CommandBufferVk &cb, StageBindings &stage, const char *kind, const char *call, const void *bytes,
                    NSUInteger length, NSUInteger index) {
    if (!checkIndex("buffer", index, kMaxBufferSlots)) return;
    // Inline data is meant for a few kilobytes; the bound keeps a caller from filling the ring.
    constexpr NSUInteger kMaxBytes = 64 * 1024;
    OX_FAIL_IF(!bytes || length == 0 || length > kMaxBytes, ,
               "Metal layer: %s takes 1 to %llu bytes, not %llu", call, static_cast<ull>(kMaxBytes),
               static_cast<ull>(length));
    const VkPhysicalDeviceLimits &limits = static_cast<DeviceVk *>(cb.device())->limits();
    VkDeviceSize alignment = std::max(limits.minUniformBufferOffsetAlignment, limits.minStorageBufferOffsetAlignment);
    UploadSlice slice;
    if (!cb.upload(bytes, length, alignment, &slice)) return;
    cb.log(kind, call, {index, length});
    stage.buffers[index] = {slice.buffer, slice.offset, length};
}

void bindStageTexture(CommandBufferVk &cb, StageBindings &stage, const char *kind, const char *call, Texture *texture,
                      NSUInteger index) {
    if (!checkIndex("texture", index, kMaxTextureSlots)) return;
    cb.log(kind, call, {index});
    if (!cb.use(texture, call)) texture = nullptr;
    stage.textures[index] = static_cast<TextureVk *>(texture);
}

void bindStageSampler(CommandBufferVk &cb, StageBindings &stage, const char *kind, const char *call,
                      SamplerState *sampler, NSUInteger index) {
    if (!checkIndex("sampler", index, kMaxSamplerSlots)) return;
    cb.log(kind, call, {index});
    if (!cb.use(sampler, call)) sampler = nullptr;
    stage.samplers[index] = static_cast<SamplerVk *>(sampler);
}

namespace {

// Checks a buffer-texture copy as Metal states it and turns it into Vulkan's form.
bool bufferImageCopy(const char *call, const BufferVk *buffer, NSUInteger offset, NSUInteger bytesPerRow,
                     NSUInteger bytesPerImage, const TextureVk *texture, NSUInteger slice, NSUInteger level,
                     Origin origin, Size size, VkBufferImageCopy *copy) {
    if (!buffer || !texture || !texture->checkRegion(call, origin, size, level, slice)) {
        if (!buffer || !texture) OX_LOGE("Metal layer: %s without a buffer or texture", call);
        return false;
    }
    const FormatInfo &f = texture->format();
    NSUInteger rows = (size.height + f.blockHeight - 1) / f.blockHeight;
    NSUInteger rowBytes = (size.width + f.blockWidth - 1) / f.blockWidth * f.blockBytes;
    bool is3D = size.depth > 1;
    NSUInteger imageBytes = is3D ? bytesPerImage : bytesPerRow * rows;
    bool pitchOk = bytesPerRow >= rowBytes && bytesPerRow % f.blockBytes == 0 && bytesPerRow <= (1ull << 32) &&
                   (!is3D || (bytesPerImage % bytesPerRow == 0 && bytesPerImage / bytesPerRow >= rows &&
                              bytesPerImage <= (1ull << 40)));
    // Offsets of depth copies are multiples of 4 in Vulkan.
    NSUInteger offsetAlignment = (f.aspects & VK_IMAGE_ASPECT_DEPTH_BIT) ? 4 : f.blockBytes;
    OX_FAIL_IF(!pitchOk || offset % offsetAlignment, false,
               "Metal layer: %s: bytesPerRow %llu, bytesPerImage %llu or offset %llu do not fit the format", call,
               static_cast<ull>(bytesPerRow), static_cast<ull>(bytesPerImage), static_cast<ull>(offset));
    NSUInteger span = (size.depth - 1) * imageBytes + (rows - 1) * bytesPerRow + rowBytes;
    OX_FAIL_IF(!buffer->contains(offset, span), false,
               "Metal layer: %s: %llu bytes at offset %llu run past the buffer", call, static_cast<ull>(span),
               static_cast<ull>(offset));
    copy->bufferOffset = offset;
    copy->bufferRowLength = static_cast<uint32_t>(bytesPerRow / f.blockBytes * f.blockWidth);
    copy->bufferImageHeight = static_cast<uint32_t>(imageBytes / bytesPerRow * f.blockHeight);
    copy->imageSubresource = texture->subresource(level, slice);
    copy->imageOffset = {static_cast<int32_t>(origin.x), static_cast<int32_t>(origin.y),
                         static_cast<int32_t>(origin.z)};
    copy->imageExtent = {static_cast<uint32_t>(size.width), static_cast<uint32_t>(size.height),
                         static_cast<uint32_t>(size.depth)};
    return true;
}

class BlitEncoderVk final : public EncoderVk<BlitCommandEncoder> {
public:
    explicit BlitEncoderVk(CommandBufferVk *commandBuffer) : EncoderVk(commandBuffer, "blit") {}

    void copyFromBuffer(Buffer *source, NSUInteger sourceOffset, Buffer *destination, NSUInteger destinationOffset,
                        NSUInteger size) override {
        if (!open("copyFromBuffer")) return;
        auto *src = static_cast<BufferVk *>(source);
        auto *dst = static_cast<BufferVk *>(destination);
        OX_FAIL_IF(!src || !dst || !src->contains(sourceOffset, size) || !dst->contains(destinationOffset, size), ,
                   "Metal layer: copyFromBuffer of %llu bytes runs past a buffer", static_cast<ull>(size));
        _cb->log(_kind, "copyFromBuffer", {sourceOffset, destinationOffset, size});
        if (size == 0) return;
        if (!_cb->use(src, "copyFromBuffer") || !_cb->use(dst, "copyFromBuffer")) return;
        _cb->barrier();
        VkBufferCopy region{sourceOffset, destinationOffset, size};
        vkCmdCopyBuffer(_cb->vk(), src->vkBuffer(), dst->vkBuffer(), 1, &region);
    }

    void copyFromBuffer(Buffer *source, NSUInteger sourceOffset, NSUInteger sourceBytesPerRow,
                        NSUInteger sourceBytesPerImage, Size sourceSize, Texture *destination,
                        NSUInteger destinationSlice, NSUInteger destinationLevel, Origin destinationOrigin) override {
        if (!open("copyFromBuffer")) return;
        auto *src = static_cast<BufferVk *>(source);
        auto *dst = static_cast<TextureVk *>(destination);
        VkBufferImageCopy copy{};
        if (!bufferImageCopy("copyFromBuffer", src, sourceOffset, sourceBytesPerRow, sourceBytesPerImage, dst,
                             destinationSlice, destinationLevel, destinationOrigin, sourceSize, &copy)) {
            return;
        }
        _cb->log(_kind, "copyFromBufferToTexture",
                 {sourceOffset, sourceBytesPerRow, sourceBytesPerImage, sourceSize.width, sourceSize.height,
                  sourceSize.depth, destinationSlice, destinationLevel, destinationOrigin.x, destinationOrigin.y,
                  destinationOrigin.z});
        if (!_cb->use(src, "copyFromBuffer") || !_cb->use(dst, "copyFromBuffer")) return;
        _cb->barrier();
        vkCmdCopyBufferToImage(_cb->vk(), src->vkBuffer(), dst->vkImage(), VK_IMAGE_LAYOUT_GENERAL, 1, &copy);
    }

    void copyFromTexture(Texture *source, NSUInteger sourceSlice, NSUInteger sourceLevel, Origin sourceOrigin,
                         Size sourceSize, Buffer *destination, NSUInteger destinationOffset,
                         NSUInteger destinationBytesPerRow, NSUInteger destinationBytesPerImage) override {
        if (!open("copyFromTexture")) return;
        auto *src = static_cast<TextureVk *>(source);
        auto *dst = static_cast<BufferVk *>(destination);
        VkBufferImageCopy copy{};
        if (!bufferImageCopy("copyFromTexture", dst, destinationOffset, destinationBytesPerRow,
                             destinationBytesPerImage, src, sourceSlice, sourceLevel, sourceOrigin, sourceSize,
                             &copy)) {
            return;
        }
        _cb->log(_kind, "copyFromTextureToBuffer",
                 {sourceSlice, sourceLevel, sourceOrigin.x, sourceOrigin.y, sourceOrigin.z, sourceSize.width,
                  sourceSize.height, sourceSize.depth, destinationOffset, destinationBytesPerRow,
                  destinationBytesPerImage});
        if (!_cb->use(src, "copyFromTexture") || !_cb->use(dst, "copyFromTexture")) return;
        _cb->barrier();
        vkCmdCopyImageToBuffer(_cb->vk(), src->vkImage(), VK_IMAGE_LAYOUT_GENERAL, dst->vkBuffer(), 1, &copy);
    }

    void copyFromTexture(Texture *source, NSUInteger sourceSlice, NSUInteger sourceLevel, Origin sourceOrigin,
                         Size sourceSize, Texture *destination, NSUInteger destinationSlice,
                         NSUInteger destinationLevel, Origin destinationOrigin) override {
        if (!open("copyFromTexture")) return;
        auto *src = static_cast<TextureVk *>(source);
        auto *dst = static_cast<TextureVk *>(destination);
        OX_FAIL_IF(!src || !dst || src->format().blockBytes != dst->format().blockBytes ||
                   src->format().blockWidth != dst->format().blockWidth ||
                   src->format().aspects != dst->format().aspects, ,
                   "Metal layer: copyFromTexture between textures of incompatible pixel formats");
        if (!src->checkRegion("copyFromTexture", sourceOrigin, sourceSize, sourceLevel, sourceSlice) ||
            !dst->checkRegion("copyFromTexture", destinationOrigin, sourceSize, destinationLevel, destinationSlice)) {
            return;
        }
        _cb->log(_kind, "copyFromTextureToTexture",
                 {sourceSlice, sourceLevel, sourceOrigin.x, sourceOrigin.y, sourceOrigin.z, sourceSize.width,
                  sourceSize.height, sourceSize.depth, destinationSlice, destinationLevel, destinationOrigin.x,
                  destinationOrigin.y, destinationOrigin.z});
        if (!_cb->use(src, "copyFromTexture") || !_cb->use(dst, "copyFromTexture")) return;
        _cb->barrier();
        VkImageCopy copy{};
        copy.srcSubresource = src->subresource(sourceLevel, sourceSlice);
        copy.srcOffset = {static_cast<int32_t>(sourceOrigin.x), static_cast<int32_t>(sourceOrigin.y),
                          static_cast<int32_t>(sourceOrigin.z)};
        copy.dstSubresource = dst->subresource(destinationLevel, destinationSlice);
        copy.dstOffset = {static_cast<int32_t>(destinationOrigin.x), static_cast<int32_t>(destinationOrigin.y),
                          static_cast<int32_t>(destinationOrigin.z)};
        copy.extent = {static_cast<uint32_t>(sourceSize.width), static_cast<uint32_t>(sourceSize.height),
                       static_cast<uint32_t>(sourceSize.depth)};
        vkCmdCopyImage(_cb->vk(), src->vkImage(), VK_IMAGE_LAYOUT_GENERAL, dst->vkImage(), VK_IMAGE_LAYOUT_GENERAL,
                       1, &copy);
    }

    void generateMipmapsForTexture(Texture *texture) override {
        if (!open("generateMipmapsForTexture")) return;
        auto *t = static_cast<TextureVk *>(texture);
        constexpr VkFormatFeatureFlags kNeeded = VK_FORMAT_FEATURE_BLIT_SRC_BIT | VK_FORMAT_FEATURE_BLIT_DST_BIT |
                                                 VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT;
        Device *device = t ? t->device() : nullptr;
        OX_FAIL_IF(!t || !static_cast<DeviceVk *>(device)->formatSupports(t->format().vkFormat, kNeeded) ||
                   t->sampleCount() > 1 || !(t->format().aspects & VK_IMAGE_ASPECT_COLOR_BIT), ,
                   "Metal layer: generateMipmapsForTexture needs a filterable colour texture");
        _cb->log(_kind, "generateMipmapsForTexture", {t->mipmapLevelCount()});
        if (!_cb->use(t, "generateMipmapsForTexture")) return;
        // Each level is filtered from the one above it, so every level waits for the previous.
        for (NSUInteger level = 1; level < t->mipmapLevelCount(); ++level) {
            Size from = t->levelSize(level - 1);
            Size to = t->levelSize(level);
            VkImageBlit blit{};
            blit.srcSubresource = t->subresource(level - 1, 0);
            blit.srcSubresource.layerCount = static_cast<uint32_t>(t->sliceCount());
            blit.srcOffsets[1] = {static_cast<int32_t>(from.width), static_cast<int32_t>(from.height),
                                  static_cast<int32_t>(from.depth)};
            blit.dstSubresource = t->subresource(level, 0);
            blit.dstSubresource.layerCount = static_cast<uint32_t>(t->sliceCount());
            blit.dstOffsets[1] = {static_cast<int32_t>(to.width), static_cast<int32_t>(to.height),
                                  static_cast<int32_t>(to.depth)};
            _cb->barrier();
            vkCmdBlitImage(_cb->vk(), t->vkImage(), VK_IMAGE_LAYOUT_GENERAL, t->vkImage(), VK_IMAGE_LAYOUT_GENERAL, 1,
                           &blit, VK_FILTER_LINEAR);
        }
    }

    void fillBuffer(Buffer *buffer, Range range, uint8_t value) override {
        if (!open("fillBuffer")) return;
        auto *b = static_cast<BufferVk *>(buffer);
        OX_FAIL_IF(!b || !b->contains(range.location, range.length), ,
                   "Metal layer: fillBuffer range runs past the buffer");
        _cb->log(_kind, "fillBuffer", {range.location, range.length, value});
        if (range.length == 0 || !_cb->use(b, "fillBuffer")) return;
        _cb->barrier();
        // Vulkan fills whole words; bytes before and after the aligned middle are copied in.
        NSUInteger begin = range.location, end = range.location + range.length;
        NSUInteger alignedBegin = std::min((begin + 3) / 4 * 4, end);
        NSUInteger alignedEnd = std::max(end / 4 * 4, alignedBegin);
        if (alignedEnd > alignedBegin) {
            vkCmdFillBuffer(_cb->vk(), b->vkBuffer(), alignedBegin, alignedEnd - alignedBegin, value * 0x01010101u);
        }
        for (auto [from, to] : {std::pair{begin, alignedBegin}, std::pair{alignedEnd, end}}) {
            if (to <= from) continue;
            uint8_t bytes[4] = {value, value, value, value};
            UploadSlice slice;
            if (!_cb->upload(bytes, to - from, 1, &slice)) return;
            VkBufferCopy region{slice.offset, from, to - from};
            vkCmdCopyBuffer(_cb->vk(), slice.buffer, b->vkBuffer(), 1, &region);
        }
    }
};

class ComputeEncoderVk final : public EncoderVk<ComputeCommandEncoder> {
public:
    explicit ComputeEncoderVk(CommandBufferVk *commandBuffer) : EncoderVk(commandBuffer, "compute") {}

    void setComputePipelineState(ComputePipelineState *state) override {
        if (!open("setComputePipelineState")) return;
        if (!_cb->use(state, "setComputePipelineState")) state = nullptr;
        _pipeline = static_cast<ComputePipelineVk *>(state);
        _cb->log(_kind, "setComputePipelineState", {});
    }

    void setBuffer(Buffer *buffer, NSUInteger offset, NSUInteger index) override {
        if (open("setBuffer")) bindStageBuffer(*_cb, _stage, _kind, "setBuffer", buffer, offset, index);
    }
    void setBytes(const void *bytes, NSUInteger length, NSUInteger index) override {
        if (open("setBytes")) bindStageBytes(*_cb, _stage, _kind, "setBytes", bytes, length, index);
    }
    void setTexture(Texture *texture, NSUInteger index) override {
        if (open("setTexture")) bindStageTexture(*_cb, _stage, _kind, "setTexture", texture, index);
    }
    void setSamplerState(SamplerState *sampler, NSUInteger index) override {
        if (open("setSamplerState")) bindStageSampler(*_cb, _stage, _kind, "setSamplerState", sampler, index);
    }

    void dispatchThreadgroups(Size groups, Size threads) override {
        if (!open("dispatchThreadgroups")) return;
        _cb->log(_kind, "dispatchThreadgroups",
                 {groups.width, groups.height, groups.depth, threads.width, threads.height, threads.depth});
        const uint32_t *limit = static_cast<DeviceVk *>(_cb->device())->limits().maxComputeWorkGroupCount;
        OX_FAIL_IF(groups.width > limit[0] || groups.height > limit[1] || groups.depth > limit[2], ,
                   "Metal layer: dispatch of %llux%llux%llu threadgroups is beyond the device's limits",
                   static_cast<ull>(groups.width), static_cast<ull>(groups.height), static_cast<ull>(groups.depth));
        if (groups.width == 0 || groups.height == 0 || groups.depth == 0 || !prepare(threads)) return;
        vkCmdDispatch(_cb->vk(), static_cast<uint32_t>(groups.width), static_cast<uint32_t>(groups.height),
                      static_cast<uint32_t>(groups.depth));
    }

    void dispatchThreadgroupsWithIndirectBuffer(Buffer *indirectBuffer, NSUInteger offset, Size threads) override {
        if (!open("dispatchThreadgroupsWithIndirectBuffer")) return;
        auto *b = static_cast<BufferVk *>(indirectBuffer);
        _cb->log(_kind, "dispatchThreadgroupsWithIndirectBuffer", {offset, threads.width, threads.height, threads.depth});
        OX_FAIL_IF(!b || offset % 4 || !b->contains(offset, 12), ,
                   "Metal layer: indirect dispatch arguments at offset %llu do not fit the buffer",
                   static_cast<ull>(offset));
        if (!_cb->use(b, "dispatchThreadgroupsWithIndirectBuffer") || !prepare(threads)) return;
        vkCmdDispatchIndirect(_cb->vk(), b->vkBuffer(), offset);
    }

private:
    // The threadgroup size is part of the compiled shader here: a dispatch must ask for that size.
    bool prepare(Size threads) {
        OX_FAIL_IF(!_pipeline, false, "Metal layer: dispatch without a compute pipeline state");
        const uint32_t *local = _pipeline->localSize();
        OX_FAIL_IF(threads.width != local[0] || threads.height != local[1] || threads.depth != local[2], false,
                   "Metal layer: dispatch asks for %llux%llux%llu threads per threadgroup, the shader has %ux%ux%u",
                   static_cast<ull>(threads.width), static_cast<ull>(threads.height), static_cast<ull>(threads.depth),
                   local[0], local[1], local[2]);
        _cb->barrier();
        vkCmdBindPipeline(_cb->vk(), VK_PIPELINE_BIND_POINT_COMPUTE, _pipeline->vkPipeline());
        return _cb->bindResources(_cb->vk(), VK_PIPELINE_BIND_POINT_COMPUTE, _pipeline->layout(), _stage);
    }

    ComputePipelineVk *_pipeline{nullptr}; // kept alive by the command buffer
    StageBindings _stage;
};

} // namespace

Ref<BlitCommandEncoder> CommandBufferVk::blitCommandEncoder() {
    Ref<BlitEncoderVk> encoder(new (std::nothrow) BlitEncoderVk(this));
    if (!encoder || !beginEncoder(encoder.get())) return nullptr;
    return encoder;
}

Ref<ComputeCommandEncoder> CommandBufferVk::computeCommandEncoder() {
    Ref<ComputeEncoderVk> encoder(new (std::nothrow) ComputeEncoderVk(this));
    if (!encoder || !beginEncoder(encoder.get())) return nullptr;
    return encoder;
}

} // namespace mtl::internal
