#pragma once

#include <cstring>
#include <memory>

#include "base/Log.h"
#include "base/threading/MessageQueue.h"
#include "base/threading/ThreadSafeLinearAllocator.h"
#include "gfx/agent/Agent.h"
#include "gfx/base/GFXDef.h"
#include "gfx/base/GFXTexture.h"

namespace ox::gfx {

namespace internal {
constexpr uint64_t alignTo16(uint64_t size) { return (size + 15U) & ~uint64_t{15U}; }
// Larger extents are refused: no texture has them, and their sizes would not fit 32 bits.
constexpr uint32_t MAX_COPY_EXTENT = 65536;
// Bytes of one layer of the region packed tightly, in 64 bits (formatSize wraps at 32).
inline uint64_t packedLayerBytes(Format format, const Extent &e) {
    const uint64_t blockRows = (uint64_t{e.height} + formatAlignment(format).second - 1) / formatAlignment(format).second;
    return uint64_t{formatSize(format, e.width, 1, 1)} * blockRows * e.depth;
}
} // namespace internal

// Uploads caller memory to a texture through a private copy, so the caller may free its memory
// as soon as this returns although the upload itself may run later on the render thread. One
// block holds the copied regions, the table of layer pointers and every layer's texels packed
// tightly (row length = width, image height = height); the target receives that copy.
template <typename Label, typename Target>
void doBufferTextureCopy(MessageQueue *queue, Target *target, const uint8_t *const *buffers, Texture *texture,
                         const BufferTextureCopy *regions, uint32_t count) {
    const Format format = texture->isTextureView() ? texture->getViewInfo().format : texture->getInfo().format;

    // Sizes in 64 bits: extents and layer counts come from script. The whole copy must stay
    // addressable by 32-bit offsets, as the regions describe it.
    uint64_t layerCount = 0;
    uint64_t dataSize = 0;
    bool tooLarge = false;
    for (uint32_t i = 0; i < count; ++i) {
        const auto &region = regions[i];
        const Extent &e = region.texExtent;
        tooLarge |= e.width > internal::MAX_COPY_EXTENT || e.height > internal::MAX_COPY_EXTENT ||
                    e.depth > internal::MAX_COPY_EXTENT;
        const uint64_t layers = region.texSubres.layerCount;
        layerCount += layers;
        dataSize += layers * internal::alignTo16(internal::packedLayerBytes(format, e));
    }
    const uint64_t headerSize = sizeof(BufferTextureCopy) * uint64_t{count} + sizeof(uint8_t *) * layerCount;
    const uint64_t total = internal::alignTo16(headerSize) + dataSize;
    OX_FAIL_IF(tooLarge || total > UINT32_MAX, ,
               "Texture upload of %llu bytes is too large; nothing is copied", static_cast<unsigned long long>(total));

    auto staging = std::make_unique<ThreadSafeLinearAllocator>(static_cast<size_t>(total), 16);
    if (total != 0 && staging->getBuffer() == nullptr) {
        return; // the allocator logged it
    }
    auto *regionsCopy = static_cast<BufferTextureCopy *>(
        staging->doAllocate(sizeof(BufferTextureCopy) * count, alignof(BufferTextureCopy)));
    if (count > 0) {
        std::memcpy(static_cast<void *>(regionsCopy), regions, sizeof(BufferTextureCopy) * count);
    }
    auto **table = static_cast<const uint8_t **>(
        staging->doAllocate(sizeof(uint8_t *) * static_cast<size_t>(layerCount), alignof(uint8_t *)));

    const uint32_t blockHeight = formatAlignment(format).second;
    uint32_t layer = 0;
    for (uint32_t i = 0; i < count; ++i) {
        BufferTextureCopy &region = regionsCopy[i];
        const uint32_t w = region.texExtent.width;
        const uint32_t h = region.texExtent.height;
        const uint32_t d = region.texExtent.depth;
        const uint32_t rowTexels = region.buffStride ? region.buffStride : w;
        const uint32_t imageRows = region.buffTexHeight ? region.buffTexHeight : h;
        const uint32_t srcRowPitch = formatSize(format, rowTexels, 1, 1);
        const uint32_t srcSlicePitch = formatSize(format, rowTexels, imageRows, 1);
        const uint32_t packedRowSize = formatSize(format, w, 1, 1);
        const auto packedLayerSize = static_cast<size_t>(internal::packedLayerBytes(format, region.texExtent));

        for (uint32_t l = 0; l < region.texSubres.layerCount; ++l) {
            const uint8_t *src = buffers[layer];
            auto *dst = static_cast<uint8_t *>(staging->doAllocate(packedLayerSize, 16));
            if (dst != nullptr && h != 0 && d != 0) {
                uint32_t dstOffset = 0;
                for (uint32_t z = 0; z < d; ++z) {
                    uint32_t srcOffset = region.buffOffset + z * srcSlicePitch;
                    for (uint32_t y = 0; y < h; y += blockHeight) {
                        std::memcpy(dst + dstOffset, src + srcOffset, packedRowSize);
                        dstOffset += packedRowSize;
                        srcOffset += srcRowPitch;
                    }
                }
            }
            table[layer++] = dst;
        }
        region.buffOffset = 0;
        region.buffStride = 0;
        region.buffTexHeight = 0;
    }

    Texture *actorTexture = actorOf(texture);
    placeOrRun<Label>(
        queue, [target, table, actorTexture, regionsCopy, count, block = std::move(staging)] {
            target->copyBuffersToTexture(table, actorTexture, regionsCopy, count);
        });
}

} // namespace ox::gfx
