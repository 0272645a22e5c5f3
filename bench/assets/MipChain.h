#pragma once

// A 2048 x 2048 RGBA8 image carrying its 12 levels, and the raw device upload of the same levels:
// one texture, one copyBuffersToTexture with a region per level.

#include <algorithm>
#include <vector>

#include "core/assets/ImageAsset.h"
#include "core/ArrayBuffer.h"
#include "gfx/base/GFXDevice.h"

namespace ox::bench {

constexpr uint32_t CHAIN_SIZE = 2048;
constexpr uint32_t CHAIN_LEVELS = 12;

struct MipChain {
    MipChain() {
        uint32_t total = 0;
        for (uint32_t level = 0, size = CHAIN_SIZE; level < CHAIN_LEVELS; ++level, size = std::max(size / 2, 1U)) {
            sizes.push_back(size * size * 4);
            total += sizes.back();
        }
        IMemoryImageSource source;
        source.data = new ArrayBuffer(total);
        source.width = source.height = CHAIN_SIZE;
        source.mipmapLevelDataSize = sizes;
        image = new ImageAsset();
        image->setNativeAsset(source);
    }

    // The texture Texture2D would make for the chain, with every level uploaded in one call.
    IntrusivePtr<gfx::Texture> uploadRaw(gfx::Device &device) const {
        gfx::TextureInfo info;
        info.usage = gfx::TextureUsageBit::TRANSFER_DST | gfx::TextureUsageBit::SAMPLED;
        info.format = gfx::Format::RGBA8;
        info.width = info.height = CHAIN_SIZE;
        info.levelCount = CHAIN_LEVELS;
        IntrusivePtr<gfx::Texture> texture(device.createTexture(info));
        std::vector<const uint8_t *> buffers;
        std::vector<gfx::BufferTextureCopy> regions(CHAIN_LEVELS);
        uint32_t offset = 0;
        for (uint32_t level = 0; level < CHAIN_LEVELS; ++level) {
            buffers.push_back(image->getData() + offset);
            offset += sizes[level];
            const uint32_t extent = std::max(CHAIN_SIZE >> level, 1U);
            regions[level].texExtent = {extent, extent, 1};
            regions[level].texSubres.mipLevel = level;
        }
        device.copyBuffersToTexture(buffers.data(), texture, regions.data(), CHAIN_LEVELS);
        return texture;
    }

    std::vector<uint32_t> sizes;
    IntrusivePtr<ImageAsset> image;
};

} // namespace ox::bench
