#include "core/assets/Texture2D.h"

#include <algorithm>

#include "base/Log.h"

namespace ox {

Texture2D::Texture2D() = default;
Texture2D::~Texture2D() = default;

void Texture2D::setMipmaps(const ImageList &images) {
    _mipmaps = images;
    ImageList generated;
    if (std::find(images.begin(), images.end(), nullptr) != images.end()) {
        OX_LOGE("Texture2D %s: the image list holds a null image; no levels", _id.c_str());
    } else if (images.size() == 1) {
        generated = images[0]->extractMipmaps();
    } else {
        for (const auto &image : images) generated.push_back(image->extractMipmap0());
    }
    setMipmapParams(generated);
}

void Texture2D::setMipmapParams(const ImageList &generated) {
    _generatedMipmaps = generated;
    setMipmapLevel(static_cast<uint32_t>(std::min<size_t>(generated.size(), UINT32_MAX)));
    if (generated.empty()) {
        _width = _height = 0;
        _format = PIXEL_FORMAT_RGBA8;
        setMipmapLevel(1);
        tryReset();
        return;
    }
    _width = generated[0]->getWidth();
    _height = generated[0]->getHeight();
    _format = generated[0]->getFormat();
    tryReset();
    for (size_t i = 0; i < generated.size(); ++i) assignImage(generated[i], static_cast<uint32_t>(i), 0);
}

void Texture2D::setImage(ImageAsset *image) {
    setMipmaps(image ? ImageList{IntrusivePtr<ImageAsset>(image)} : ImageList{});
}

void Texture2D::reset(const ITexture2DCreateInfo &info) {
    _width = info.width;
    _height = info.height;
    setGFXFormat(info.format);
    setMipmapLevel(info.mipmapLevel.value_or(1));
    setMipRangeInternal(info.baseLevel.value_or(0), info.maxLevel.value_or(1000));
    tryReset();
}

void Texture2D::create(uint32_t width, uint32_t height, PixelFormat format, uint32_t mipmapLevel,
                       uint32_t baseLevel, uint32_t maxLevel) {
    reset({width, height, format, mipmapLevel, baseLevel, maxLevel});
}

bool Texture2D::destroy() {
    _mipmaps.clear();
    _generatedMipmaps.clear();
    return SimpleTexture::destroy();
}

std::string Texture2D::toString() const { return _mipmaps.empty() || !_mipmaps[0] ? "" : _mipmaps[0]->getUrl(); }

std::string Texture2D::description() const {
    return "<ox.Texture2D | Name = " + toString() + " | Dimension" + std::to_string(_width) + " x " +
           std::to_string(_height) + ">";
}

void Texture2D::initDefault(const std::optional<std::string> &uuid) {
    Asset::initDefault(uuid);
    IntrusivePtr<ImageAsset> image(new ImageAsset());
    image->initDefault();
    setImage(image);
}

std::any Texture2D::serialize(const std::any & /*context*/) { return std::any(static_cast<void *>(nullptr)); }

void Texture2D::deserialize(const std::any &serializedData, const std::any &handle) {
    const auto *data = std::any_cast<ITexture2DSerializeData>(&serializedData);
    OX_WARN_FAIL_IF(!data, , "serializedData is not ITexture2DSerializeData");
    TextureBase::deserialize(data->base, handle);
    _mipmaps.clear();
    for (size_t i = 0; i < data->mipmaps.size(); ++i) _mipmaps.emplace_back(new ImageAsset());
}

void Texture2D::updateMipmaps(uint32_t firstLevel, uint32_t count) {
    const auto [first, end] = replayRange(_generatedMipmaps.size(), firstLevel, count);
    for (size_t i = first; i < end; ++i) assignImage(_generatedMipmaps[i], static_cast<uint32_t>(i), 0);
}

gfx::TextureInfo Texture2D::getGfxTextureCreateInfo(gfx::TextureUsageBit usage, gfx::Format format,
                                                    uint32_t levelCount, gfx::TextureFlagBit flags) const {
    return textureInfoOf(gfx::TextureType::TEX2D, 1, usage, format, levelCount, flags);
}

gfx::TextureViewInfo Texture2D::getGfxTextureViewCreateInfo(gfx::Texture *texture, gfx::Format format,
                                                            uint32_t baseLevel, uint32_t levelCount) const {
    return viewInfoOf(gfx::TextureType::TEX2D, 1, texture, format, baseLevel, levelCount);
}

} // namespace ox
