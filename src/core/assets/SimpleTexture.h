#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

#include "base/Ptr.h"
#include "core/assets/TextureBase.h"
#include "gfx/base/GFXTexture.h"

namespace ox {

class ArrayBuffer;
class ImageAsset;

// A texture asset backed by one gfx texture with mip levels and a view over a range of them.
// Uploads check the bytes they are given against the level's size in the texture's format.
class SimpleTexture : public TextureBase {
public:
    OX_DECLARE_TARGET_EVENT_AT(TextureUpdated, TextureBase, 1, gfx::Texture *);
    OX_DECLARE_TARGET_EVENT_AT(AfterAssignImage, TextureBase, 2, ImageAsset *);

    SimpleTexture();
    ~SimpleTexture() override;

    bool destroy() override;
    gfx::Texture *getGFXTexture() const override { return _gfxTextureView; }

    virtual void updateMipmaps(uint32_t /*firstLevel*/, uint32_t /*count*/) {}
    virtual bool isUsingOfflineMipmaps() const { return false; }
    virtual gfx::TextureInfo getGfxTextureCreateInfo(gfx::TextureUsageBit usage, gfx::Format format,
                                                     uint32_t levelCount, gfx::TextureFlagBit flags) const = 0;
    virtual gfx::TextureViewInfo getGfxTextureViewCreateInfo(gfx::Texture *texture, gfx::Format format,
                                                             uint32_t baseLevel, uint32_t levelCount) const = 0;

    uint32_t getMipmapLevel() const { return mipmapLevel; }
    void setMipmapLevel(uint32_t value) { mipmapLevel = value == 0 ? 1 : value; }
    uint32_t getBaseLevel() const { return _baseLevel; }
    uint32_t getMaxLevel() const { return _maxLevel; }
    void setMipRangeInternal(uint32_t baseLevel, uint32_t maxLevel) {
        _baseLevel = baseLevel;
        _maxLevel = maxLevel;
    }
    void setMipRange(uint32_t baseLevel, uint32_t maxLevel);

    void updateImage() { updateMipmaps(0, 0); }
    // Copy one level (or face) into the gfx texture; data shorter than the level is refused.
    void uploadData(const uint8_t *source, uint32_t byteLength, uint32_t level = 0, uint32_t arrayIndex = 0);
    void uploadDataWithArrayBuffer(const ArrayBuffer &buffer, uint32_t level = 0, uint32_t arrayIndex = 0);
    void assignImage(ImageAsset *image, uint32_t level, uint32_t arrayIndex = 0);
    void checkTextureLoaded() { loaded = true; }
    void textureReady() { loaded = true; }

    void tryReset();
    void createTexture(gfx::Device *device);
    gfx::Texture *createTextureView(gfx::Device *device) const;
    void tryDestroyTexture();
    void tryDestroyTextureView();
    void notifyTextureUpdated() { emit<TextureUpdated>(_gfxTexture.get()); }

    gfx::Texture *getGFXTextureObject() const { return _gfxTexture; }
    uint32_t getTextureWidth() const { return _textureWidth; }
    uint32_t getTextureHeight() const { return _textureHeight; }

    // Bytes of one level of a format, block-aware and in 64 bits; 0 for a format the table
    // does not know.
    static uint64_t levelByteSize(gfx::Format format, uint32_t width, uint32_t height);
    // The extent of a level: size >> level, never below 1.
    static uint32_t levelExtent(uint32_t size, uint32_t level) {
        return level >= 32 ? 1U : std::max(size >> level, 1U);
    }

    uint32_t mipmapLevel{1};

protected:
    // Descriptions of this texture's gfx texture and views for a texture type and layer count.
    gfx::TextureInfo textureInfoOf(gfx::TextureType type, uint32_t layerCount, gfx::TextureUsageBit usage,
                                   gfx::Format format, uint32_t levelCount, gfx::TextureFlagBit flags) const;
    static gfx::TextureViewInfo viewInfoOf(gfx::TextureType type, uint32_t layerCount, gfx::Texture *texture,
                                           gfx::Format format, uint32_t baseLevel, uint32_t levelCount);
    // The levels updateMipmaps(firstLevel, count) replays out of `total`: [first, end).
    static std::pair<size_t, size_t> replayRange(size_t total, uint32_t firstLevel, uint32_t count) {
        if (firstLevel >= total) return {0, 0};
        const size_t wanted = count == 0 ? total : count;
        return {firstLevel, firstLevel + std::min(wanted, total - firstLevel)};
    }

    IntrusivePtr<gfx::Texture> _gfxTexture;
    IntrusivePtr<gfx::Texture> _gfxTextureView;
    uint32_t _textureWidth{0};
    uint32_t _textureHeight{0};
    uint32_t _baseLevel{0};
    uint32_t _maxLevel{1000};
};

} // namespace ox
