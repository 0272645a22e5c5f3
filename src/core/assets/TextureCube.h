#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/assets/ImageAsset.h"
#include "core/assets/SimpleTexture.h"
#include "core/assets/Texture2D.h"

namespace ox {

// One level of a cube: an image per face.
struct ITextureCubeMipmap {
    IntrusivePtr<ImageAsset> front;
    IntrusivePtr<ImageAsset> back;
    IntrusivePtr<ImageAsset> left;
    IntrusivePtr<ImageAsset> right;
    IntrusivePtr<ImageAsset> top;
    IntrusivePtr<ImageAsset> bottom;
};

// Where one level lies inside an atlas image.
struct MipmapAtlasLayoutInfo {
    uint32_t left{0};
    uint32_t top{0};
    uint32_t width{0};
    uint32_t height{0};
    uint32_t level{0};
};

struct TextureCubeMipmapAtlasInfo {
    ITextureCubeMipmap atlas;
    std::vector<MipmapAtlasLayoutInfo> layout; // level 0 first
};

struct ITextureCubeSerializeMipmapData {
    std::string front;
    std::string back;
    std::string left;
    std::string right;
    std::string top;
    std::string bottom;
};

struct TextureCubeSerializeData {
    std::string base;
    bool rgbe{false};
    int32_t mipmapMode{0}; // script reads it back signed, as the cube's own mode
    std::vector<ITextureCubeSerializeMipmapData> mipmaps;
    TextureCubeMipmapAtlasInfo mipmapAtlas;
};

// A cube texture: six faces, each with its own chain, as the six layers of one gfx texture.
// Levels come from a list of cube records or, in the baked-atlas mode, from one atlas per face.
class TextureCube final : public SimpleTexture {
public:
    enum FaceIndex : uint32_t { RIGHT = 0, LEFT = 1, TOP = 2, BOTTOM = 3, FRONT = 4, BACK = 5 };
    static constexpr uint32_t MIPMAP_MODE_BAKED_ATLAS = 2;
    using MipmapList = std::vector<ITextureCubeMipmap>;

    // Visits the faces in record order (front, back, left, right, top, bottom) with their layers.
    static void forEachFace(const ITextureCubeMipmap &mip, const std::function<void(ImageAsset *, uint32_t)> &fn);
    static bool hasAllFaces(const ITextureCubeMipmap &mip);

    TextureCube();
    ~TextureCube() override;

    void setMipmaps(const MipmapList &cubeMips);
    void setMipmapParams(const MipmapList &generated);
    void setMipmapAtlas(const TextureCubeMipmapAtlasInfo &info);
    void setMipmapsForJS(const MipmapList &cubeMips) { _mipmaps = cubeMips; }
    void setMipmapAtlasForJS(const TextureCubeMipmapAtlasInfo &info) { _mipmapAtlas = info; }
    const MipmapList &getMipmaps() const { return _mipmaps; }
    const MipmapList &getGeneratedMipmaps() const { return _generatedMipmaps; }
    const TextureCubeMipmapAtlasInfo &getMipmapAtlas() const { return _mipmapAtlas; }
    void setImage(const ITextureCubeMipmap *cubeMip);
    void initialize();
    void onLoaded() override { initialize(); }
    void reset(const ITexture2DCreateInfo &info);
    void releaseTexture() { destroy(); }

    bool destroy() override;
    bool isUsingOfflineMipmaps() const override { return _mipmapMode == MIPMAP_MODE_BAKED_ATLAS; }
    void updateMipmaps(uint32_t firstLevel, uint32_t count) override;
    using Asset::initDefault;
    void initDefault(const std::optional<std::string> &uuid) override;
    bool validate() const override;
    std::any serialize(const std::any &context) override;
    void deserialize(const std::any &serializedData, const std::any &handle) override;

    gfx::TextureInfo getGfxTextureCreateInfo(gfx::TextureUsageBit usage, gfx::Format format, uint32_t levelCount,
                                             gfx::TextureFlagBit flags) const override;
    gfx::TextureViewInfo getGfxTextureViewCreateInfo(gfx::Texture *texture, gfx::Format format, uint32_t baseLevel,
                                                     uint32_t levelCount) const override;

    // A new cube (count 0) from groups of six 2D textures in layer order right, left, top,
    // bottom, front, back; each face is the first image of its texture.
    static TextureCube *fromTexture2DArray(const std::vector<Texture2D *> &textures);

    uint32_t _mipmapMode{0};
    bool isRGBE{false};

private:
    bool atlasFits(const TextureCubeMipmapAtlasInfo &info) const;
    void assignLevel(const ITextureCubeMipmap &mip, uint32_t level);

    MipmapList _mipmaps;
    MipmapList _generatedMipmaps;
    TextureCubeMipmapAtlasInfo _mipmapAtlas;
};

} // namespace ox
