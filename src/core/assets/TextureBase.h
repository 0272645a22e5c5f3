#pragma once

#include <cstdint>
#include <optional>

#include "core/assets/Asset.h"
#include "base/TargetEvent.h"
#include "gfx/base/GFXDef.h"
#include "gfx/base/GFXInfos.h"

namespace ox {

namespace gfx {
class Device;
class Sampler;
class Texture;
} // namespace gfx

// Gfx format numbers plus the three alpha-atlas formats.
using PixelFormat = uint32_t;
constexpr PixelFormat PIXEL_FORMAT_RGBA8 = 35;

// Values are written unchanged into the gfx sampler description.
enum class Filter : uint32_t { NONE = 0, POINT = 1, LINEAR = 2, ANISOTROPIC = 3 };
enum class WrapMode : uint32_t { REPEAT = 0, MIRRORED_REPEAT = 1, CLAMP_TO_EDGE = 2, CLAMP_TO_BORDER = 3 };

class TextureBase;
// Every texture raises its events through the lists of its base, so the listeners of all
// types receive the texture as its base.
constexpr size_t TEXTURE_EVENT_KINDS = 3;
using TextureEventSource = event::TargetEventSource<TextureBase, TEXTURE_EVENT_KINDS>;

// Common base of the texture assets: format, size, sampling state with its cached gfx sampler,
// and a unique id with its hash.
class TextureBase : public Asset, public TextureEventSource {
public:
    OX_DECLARE_TARGET_EVENT_AT(SamplerUpdated, TextureBase, 0, gfx::Sampler *);

    TextureBase();
    ~TextureBase() override;

    std::any serialize(const std::any &context) override;
    // Takes the sampler string "min,mag,wrapS,wrapT[,mip,anisotropy]".
    void deserialize(const std::any &serializedData, const std::any &handle) override;

    virtual gfx::Texture *getGFXTexture() const { return nullptr; }
    const gfx::SamplerInfo &getSamplerInfo() const { return _samplerInfo; }
    gfx::Sampler *getGFXSampler();

    const std::string &getId() const { return _id; }
    uint32_t getHash() const { return _textureHash; }
    PixelFormat getPixelFormat() const { return _format; }
    uint32_t getAnisotropy() const { return _anisotropy; }
    uint32_t getWidth() const { return _width; }
    uint32_t getHeight() const { return _height; }

    bool isCompressed() const { return isCompressedFormat(_format); }
    bool isAlphaAtlas() const { return _format >= 1024 && _format <= 1026; }
    static bool isCompressedFormat(PixelFormat format) {
        return (format >= 72 && format <= 102) || (format >= 1024 && format <= 1026);
    }
    // Whether the pixels are stored in compressed blocks, by the gfx format table: what decides
    // cutting rows and device-generated mipmaps. isCompressed, which script reads, leaves out the
    // BC formats and the sRGB ASTC ones.
    static bool isBlockFormat(PixelFormat format);
    static gfx::Format getGFXPixelFormat(PixelFormat format);
    gfx::Format getGFXFormat() const { return getGFXPixelFormat(_format); }
    void setGFXFormat(std::optional<PixelFormat> format) { _format = format.value_or(PIXEL_FORMAT_RGBA8); }
    static gfx::Device *getGFXDevice();

    void setWrapMode(WrapMode wrapS, WrapMode wrapT, WrapMode wrapR);
    void setWrapMode(WrapMode wrapS, WrapMode wrapT) { setWrapMode(wrapS, wrapT, wrapS); }
    void setFilters(Filter minFilter, Filter magFilter);
    void setMipFilter(Filter mipFilter);
    void setAnisotropy(uint32_t anisotropy);
    void notifySamplerUpdated();

    // The murmur block step once per byte of the id, seed 666.
    static uint32_t hashId(const std::string &id);

    // Script writes these directly.
    PixelFormat _format{PIXEL_FORMAT_RGBA8};
    Filter _minFilter{Filter::LINEAR};
    Filter _magFilter{Filter::LINEAR};
    Filter _mipFilter{Filter::NONE};
    WrapMode _wrapS{WrapMode::REPEAT};
    WrapMode _wrapT{WrapMode::REPEAT};
    WrapMode _wrapR{WrapMode::REPEAT};
    uint32_t _anisotropy{0};
    uint32_t _width{1};
    uint32_t _height{1};

protected:
    std::string _id;
    gfx::SamplerInfo _samplerInfo;
    gfx::Sampler *_gfxSampler{nullptr}; // cached by the device
    gfx::Device *_gfxDevice{nullptr};
    uint32_t _textureHash{0};

private:
    void refreshSampler();
};

} // namespace ox
