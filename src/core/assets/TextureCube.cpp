#include "core/assets/TextureCube.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "base/Log.h"

namespace ox {

namespace {
using FaceMember = IntrusivePtr<ImageAsset> ITextureCubeMipmap::*;
// Record order with the layer each face is uploaded to.
constexpr std::array<std::pair<FaceMember, uint32_t>, 6> FACES{{
    {&ITextureCubeMipmap::front, TextureCube::FRONT},
    {&ITextureCubeMipmap::back, TextureCube::BACK},
    {&ITextureCubeMipmap::left, TextureCube::LEFT},
    {&ITextureCubeMipmap::right, TextureCube::RIGHT},
    {&ITextureCubeMipmap::top, TextureCube::TOP},
    {&ITextureCubeMipmap::bottom, TextureCube::BOTTOM},
}};

ITextureCubeMipmap sameOnAllFaces(ImageAsset *image) {
    ITextureCubeMipmap mip;
    for (const auto &[member, layer] : FACES) mip.*member = image;
    return mip;
}
} // namespace

void TextureCube::forEachFace(const ITextureCubeMipmap &mip, const std::function<void(ImageAsset *, uint32_t)> &fn) {
    for (const auto &[member, layer] : FACES) fn(mip.*member, layer);
}

bool TextureCube::hasAllFaces(const ITextureCubeMipmap &mip) {
    return std::all_of(FACES.begin(), FACES.end(), [&](const auto &face) { return mip.*face.first != nullptr; });
}

TextureCube::TextureCube() = default;
TextureCube::~TextureCube() = default;

void TextureCube::setMipmaps(const MipmapList &cubeMips) {
    _mipmaps = cubeMips;
    MipmapList generated;
    if (!std::all_of(cubeMips.begin(), cubeMips.end(), hasAllFaces)) {
        OX_LOGE("TextureCube %s: a cube record misses a face; no levels", _id.c_str());
    } else if (cubeMips.size() == 1) {
        std::array<std::vector<IntrusivePtr<ImageAsset>>, 6> chains;
        for (size_t f = 0; f < FACES.size(); ++f) chains[f] = (cubeMips[0].*FACES[f].first)->extractMipmaps();
        const size_t levels = chains[0].size();
        if (std::all_of(chains.begin(), chains.end(), [&](const auto &c) { return c.size() == levels; })) {
            generated.resize(levels);
            for (size_t i = 0; i < levels; ++i) {
                for (size_t f = 0; f < FACES.size(); ++f) generated[i].*FACES[f].first = chains[f][i];
            }
        }
    } else {
        for (const ITextureCubeMipmap &mip : cubeMips) {
            ITextureCubeMipmap &level = generated.emplace_back();
            for (const auto &[member, layer] : FACES) level.*member = (mip.*member)->extractMipmap0();
        }
    }
    setMipmapParams(generated);
}

void TextureCube::setMipmapParams(const MipmapList &generated) {
    _generatedMipmaps = generated;
    const auto count = static_cast<uint32_t>(std::min<size_t>(generated.size(), UINT32_MAX));
    setMipmapLevel(count);
    if (generated.empty()) {
        reset({0, 0, std::nullopt, 0, _baseLevel, _maxLevel});
        return;
    }
    const ImageAsset &front = *generated[0].front;
    reset({front.getWidth(), front.getHeight(), front.getFormat(), count, _baseLevel, _maxLevel});
    for (uint32_t n = 0; n < count; ++n) assignLevel(generated[n], n);
}

void TextureCube::assignLevel(const ITextureCubeMipmap &mip, uint32_t level) {
    forEachFace(mip, [&](ImageAsset *image, uint32_t layer) { assignImage(image, level, layer); });
}

bool TextureCube::atlasFits(const TextureCubeMipmapAtlasInfo &info) const {
    OX_FAIL_IF(!hasAllFaces(info.atlas), false, "TextureCube %s: the mipmap atlas misses a face", _id.c_str());
    const MipmapAtlasLayoutInfo &first = info.layout[0];
    bool fits = true;
    forEachFace(info.atlas, [&](ImageAsset *image, uint32_t /*layer*/) {
        const gfx::Format format = getGFXPixelFormat(image->getFormat());
        // Levels are cut as rows of pixels, which compressed blocks are not.
        if (isBlockFormat(image->getFormat()) || levelByteSize(format, 1, 1) == 0 || !image->getData()) {
            fits = false;
            return;
        }
        const uint64_t pixel = levelByteSize(format, 1, 1);
        const uint64_t length = image->getDataLength();
        for (size_t j = 0; j < info.layout.size() && fits; ++j) {
            const MipmapAtlasLayoutInfo &entry = info.layout[j];
            if (entry.width == 0 || entry.height == 0) {
                fits = false;
            } else if (j == 0) {
                fits = entry.width <= length / pixel / entry.height; // in division form: no overflow
            } else {
                // The last row of the level ends inside the atlas row and inside the data.
                const uint64_t lastRow = uint64_t{first.height} + entry.height - 1;
                fits = uint64_t{entry.left} + entry.width <= first.width && lastRow < length / pixel / first.width &&
                       pixel * (lastRow * first.width + entry.left + entry.width) <= length;
            }
        }
    });
    OX_FAIL_IF(!fits, false, "TextureCube %s: the atlas layout leaves the atlas images or is compressed", _id.c_str());
    return true;
}

void TextureCube::setMipmapAtlas(const TextureCubeMipmapAtlasInfo &info) {
    if (info.layout.empty() || !atlasFits(info)) return;
    _mipmapAtlas = info;
    const auto count = static_cast<uint32_t>(std::min<size_t>(info.layout.size(), UINT32_MAX));
    setMipmapLevel(count);
    const MipmapAtlasLayoutInfo &first = info.layout[0];
    reset({first.width, first.height, info.atlas.front->getFormat(), count, _baseLevel, _maxLevel});
    const uint64_t pixel = levelByteSize(getGFXPixelFormat(info.atlas.front->getFormat()), 1, 1);
    for (uint32_t j = 0; j < count; ++j) {
        const MipmapAtlasLayoutInfo &entry = info.layout[j];
        const size_t rowBytes = pixel * entry.width;
        forEachFace(info.atlas, [&](ImageAsset *atlas, uint32_t layer) {
            std::vector<uint8_t> level(rowBytes * entry.height);
            if (j == 0) {
                std::memcpy(level.data(), atlas->getData(), level.size());
            } else {
                for (uint32_t y = 0; y < entry.height; ++y) {
                    const uint64_t from = pixel * ((uint64_t{first.height} + y) * first.width + entry.left);
                    std::memcpy(level.data() + y * rowBytes, atlas->getData() + from, rowBytes);
                }
            }
            IMemoryImageSource source;
            source.data = new ArrayBuffer(level.data(), static_cast<uint32_t>(level.size()));
            source.compressed = atlas->isCompressed();
            source.width = entry.width;
            source.height = entry.height;
            source.format = atlas->getFormat();
            IntrusivePtr<ImageAsset> image(new ImageAsset());
            image->setNativeAsset(source);
            assignImage(image, j, layer);
        });
    }
}

void TextureCube::setImage(const ITextureCubeMipmap *cubeMip) { setMipmaps(cubeMip ? MipmapList{*cubeMip} : MipmapList{}); }

void TextureCube::initialize() {
    if (_mipmapMode == MIPMAP_MODE_BAKED_ATLAS) {
        setMipmapAtlas(_mipmapAtlas);
    } else {
        setMipmaps(_mipmaps);
    }
}

void TextureCube::reset(const ITexture2DCreateInfo &info) {
    _width = info.width;
    _height = info.height;
    setGFXFormat(info.format);
    setMipmapLevel(info.mipmapLevel.value_or(1));
    setMipRange(info.baseLevel.value_or(0), info.maxLevel.value_or(1000));
    tryReset();
}

bool TextureCube::destroy() {
    _mipmaps.clear();
    _generatedMipmaps.clear();
    _mipmapAtlas.layout.clear();
    return SimpleTexture::destroy();
}

void TextureCube::updateMipmaps(uint32_t firstLevel, uint32_t count) {
    const auto [first, end] = replayRange(_generatedMipmaps.size(), firstLevel, count);
    for (size_t i = first; i < end; ++i) assignLevel(_generatedMipmaps[i], static_cast<uint32_t>(i));
}

void TextureCube::initDefault(const std::optional<std::string> &uuid) {
    Asset::initDefault(uuid);
    IntrusivePtr<ImageAsset> image(new ImageAsset());
    image->initDefault();
    setMipmaps({sameOnAllFaces(image)});
}

bool TextureCube::validate() const {
    if (_mipmapMode == MIPMAP_MODE_BAKED_ATLAS) {
        return !_mipmapAtlas.layout.empty() && hasAllFaces(_mipmapAtlas.atlas);
    }
    return !_mipmaps.empty() && std::all_of(_mipmaps.begin(), _mipmaps.end(), hasAllFaces);
}

std::any TextureCube::serialize(const std::any & /*context*/) { return std::any(static_cast<void *>(nullptr)); }

void TextureCube::deserialize(const std::any &serializedData, const std::any &handle) {
    const auto *data = std::any_cast<TextureCubeSerializeData>(&serializedData);
    if (!data) return;
    TextureBase::deserialize(data->base, handle);
    isRGBE = data->rgbe;
    _mipmapMode = static_cast<uint32_t>(data->mipmapMode);
    _mipmaps.clear();
    for (size_t i = 0; i < data->mipmaps.size(); ++i) {
        ITextureCubeMipmap &mip = _mipmaps.emplace_back();
        for (const auto &[member, layer] : FACES) mip.*member = new ImageAsset();
    }
}

gfx::TextureInfo TextureCube::getGfxTextureCreateInfo(gfx::TextureUsageBit usage, gfx::Format format,
                                                      uint32_t levelCount, gfx::TextureFlagBit flags) const {
    return textureInfoOf(gfx::TextureType::CUBE, 6, usage, format, levelCount, flags);
}

gfx::TextureViewInfo TextureCube::getGfxTextureViewCreateInfo(gfx::Texture *texture, gfx::Format format,
                                                              uint32_t baseLevel, uint32_t levelCount) const {
    return viewInfoOf(gfx::TextureType::CUBE, 6, texture, format, baseLevel, levelCount);
}

TextureCube *TextureCube::fromTexture2DArray(const std::vector<Texture2D *> &textures) {
    static constexpr std::array<FaceMember, 6> LAYER_ORDER{&ITextureCubeMipmap::right, &ITextureCubeMipmap::left,
                                                           &ITextureCubeMipmap::top,   &ITextureCubeMipmap::bottom,
                                                           &ITextureCubeMipmap::front, &ITextureCubeMipmap::back};
    MipmapList mips(textures.size() / 6);
    for (size_t k = 0; k < mips.size(); ++k) {
        for (size_t f = 0; f < 6; ++f) {
            const Texture2D *texture = textures[6 * k + f];
            if (texture && !texture->getMipmaps().empty()) mips[k].*LAYER_ORDER[f] = texture->getMipmaps()[0];
        }
    }
    auto *cube = new TextureCube();
    cube->setMipmaps(mips);
    return cube;
}

} // namespace ox
