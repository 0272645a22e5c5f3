#pragma once

#include <cstring>
#include <memory>

#include "base/threading/MessageQueue.h"
#include "base/threading/ThreadSafeLinearAllocator.h"
#include "renderer/gfx-agent/internal/Labels.h"
#include "renderer/gfx-base/GFXDef.h"
#include "renderer/gfx-base/GFXTexture.h"

namespace ox::gfx {

namespace internal {
constexpr uint32_t alignTo16(uint32_t size) { return (size + 15U) & ~15U; }
} // namespace internal

// Uploads caller memory to a texture through a private copy, so the caller may free its memory
// as soon as this returns although the upload itself may run later on the render thread. One
// block holds the copied regions, the table of layer pointers and every layer's texels packed
// tightly (row length = width, image height = height); the target receives that copy.
template <typename Target>
void doBufferTextureCopy(const uint8_t *const *buffers, Texture *texture, const BufferTextureCopy *regions,
                         uint32_t count, MessageQueue *queue, Target *target) {
    const Format format = texture->isTextureView() ? texture->getViewInfo().format : texture->getInfo().format;

    uint32_t layerCount = 0;
    uint32_t dataSize = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const auto &region = regions[i];
        const uint32_t layers = region.texSubres.layerCount;
        layerCount += layers;
        const uint32_t layerSize =
            formatSize(format, region.texExtent.width, region.texExtent.height, region.texExtent.depth);
        dataSize += layers * internal::alignTo16(layerSize);
    }
    const uint32_t headerSize =
        internal::alignTo16(static_cast<uint32_t>(sizeof(BufferTextureCopy) * count + sizeof(uint8_t *) * layerCount));

    auto staging = std::make_unique<ThreadSafeLinearAllocator>(headerSize + dataSize, 16);
    auto *regionsCopy = static_cast<BufferTextureCopy *>(
        staging->doAllocate(sizeof(BufferTextureCopy) * count, alignof(BufferTextureCopy)));
    if (count > 0) {
        std::memcpy(static_cast<void *>(regionsCopy), regions, sizeof(BufferTextureCopy) * count);
    }
    auto **table =
        static_cast<const uint8_t **>(staging->doAllocate(sizeof(uint8_t *) * layerCount, alignof(uint8_t *)));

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
        const uint32_t packedLayerSize = formatSize(format, w, h, d);

        for (uint32_t l = 0; l < region.texSubres.layerCount; ++l) {
            const uint8_t *src = buffers[layer];
            auto *dst = static_cast<uint8_t *>(staging->doAllocate(packedLayerSize, 16));
            if (h != 0 && d != 0) {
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
    enqueueOrRun<labels::DeviceCopyBuffersToTexture>(
        queue, [target, table, actorTexture, regionsCopy, count, block = std::move(staging)] {
            target->copyBuffersToTexture(table, actorTexture, regionsCopy, count);
        });
}

} // namespace ox::gfx
