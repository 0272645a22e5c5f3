#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/assets/ImageAsset.h"
#include "core/assets/SimpleTexture.h"

namespace ox {

struct ITexture2DCreateInfo {
    uint32_t width{0};
    uint32_t height{0};
    std::optional<PixelFormat> format;
    std::optional<uint32_t> mipmapLevel;
    std::optional<uint32_t> baseLevel;
    std::optional<uint32_t> maxLevel;
};

struct ITexture2DSerializeData {
    std::string base;
    std::vector<std::string> mipmaps;
};

// A 2D texture built from one image per mip level, or from one image carrying its own chain.
class Texture2D final : public SimpleTexture {
public:
    using ImageList = std::vector<IntrusivePtr<ImageAsset>>;

    Texture2D();
    ~Texture2D() override;

    const ImageList &getMipmaps() const { return _mipmaps; }
    const std::vector<std::string> &getMipmapsUuids() const { return _mipmapsUuids; }
    const ImageList &getGeneratedMipmaps() const { return _generatedMipmaps; }
    void setMipmaps(const ImageList &images);
    void setMipmapParams(const ImageList &generated);
    void syncMipmapsForJS(const ImageList &images) { _mipmaps = images; }
    void setImage(ImageAsset *image);
    void initialize() { setMipmaps(_mipmaps); }
    void onLoaded() override { initialize(); }
    void reset(const ITexture2DCreateInfo &info);
    void create(uint32_t width, uint32_t height, PixelFormat format, uint32_t mipmapLevel, uint32_t baseLevel,
                uint32_t maxLevel);
    void releaseTexture() { destroy(); }

    bool destroy() override;
    std::string toString() const override;
    std::string description() const;
    bool validate() const override { return !_mipmaps.empty(); }
    using Asset::initDefault;
    void initDefault(const std::optional<std::string> &uuid) override;
    std::any serialize(const std::any &context) override;
    void deserialize(const std::any &serializedData, const std::any &handle) override;
    void updateMipmaps(uint32_t firstLevel, uint32_t count) override;

    gfx::TextureInfo getGfxTextureCreateInfo(gfx::TextureUsageBit usage, gfx::Format format, uint32_t levelCount,
                                             gfx::TextureFlagBit flags) const override;
    gfx::TextureViewInfo getGfxTextureViewCreateInfo(gfx::Texture *texture, gfx::Format format, uint32_t baseLevel,
                                                     uint32_t levelCount) const override;

private:
    ImageList _mipmaps;
    ImageList _generatedMipmaps;
    std::vector<std::string> _mipmapsUuids;
};

} // namespace ox
