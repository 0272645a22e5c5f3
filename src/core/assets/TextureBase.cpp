#include "core/assets/TextureBase.h"

#include <cstdlib>

#include "base/StringUtil.h"
#include "base/Debug.h"
#include "base/MurmurMix.h"
#include "gfx/base/GFXDevice.h"

namespace ox {

namespace {
IDGenerator &textureIdGenerator() {
    static IDGenerator generator("Tex");
    return generator;
}

// Leading digits after optional blanks and sign; 0 without digits or beyond 32 bits.
uint32_t leadingInteger(const std::string &text) {
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<uint32_t>(value);
}
} // namespace

TextureBase::TextureBase()
: _id(textureIdGenerator().getNewId()), _gfxDevice(gfx::Device::getInstance()), _textureHash(hashId(_id)) {}

TextureBase::~TextureBase() = default;

uint32_t TextureBase::hashId(const std::string &id) { return murmur3Chars(666, id); }

gfx::Format TextureBase::getGFXPixelFormat(PixelFormat format) {
    switch (format) {
        case 1024: return static_cast<gfx::Format>(83);
        case 1025: return static_cast<gfx::Format>(85);
        case 1026: return static_cast<gfx::Format>(72);
        default: return static_cast<gfx::Format>(format);
    }
}

bool TextureBase::isBlockFormat(PixelFormat format) {
    const uint32_t index = gfx::toNumber(getGFXPixelFormat(format));
    return isCompressedFormat(format) || (index < gfx::FORMAT_COUNT && gfx::GFX_FORMAT_INFOS[index].isCompressed);
}

gfx::Device *TextureBase::getGFXDevice() { return gfx::Device::getInstance(); }

void TextureBase::setWrapMode(WrapMode wrapS, WrapMode wrapT, WrapMode wrapR) {
    _wrapS = wrapS;
    _wrapT = wrapT;
    _wrapR = wrapR;
    _samplerInfo.addressU = static_cast<gfx::Address>(wrapS);
    _samplerInfo.addressV = static_cast<gfx::Address>(wrapT);
    _samplerInfo.addressW = static_cast<gfx::Address>(wrapR);
    refreshSampler();
}

void TextureBase::setFilters(Filter minFilter, Filter magFilter) {
    _minFilter = minFilter;
    _magFilter = magFilter;
    _samplerInfo.minFilter = static_cast<gfx::Filter>(minFilter);
    _samplerInfo.magFilter = static_cast<gfx::Filter>(magFilter);
    refreshSampler();
}

void TextureBase::setMipFilter(Filter mipFilter) {
    _mipFilter = mipFilter;
    _samplerInfo.mipFilter = static_cast<gfx::Filter>(mipFilter);
    refreshSampler();
}

void TextureBase::setAnisotropy(uint32_t anisotropy) {
    _anisotropy = anisotropy;
    _samplerInfo.maxAnisotropy = anisotropy;
    refreshSampler();
}

void TextureBase::refreshSampler() {
    if (_gfxDevice) _gfxSampler = _gfxDevice->getSampler(_samplerInfo);
    notifySamplerUpdated();
}

void TextureBase::notifySamplerUpdated() { emit<SamplerUpdated>(_gfxSampler); }

gfx::Sampler *TextureBase::getGFXSampler() {
    if (_gfxSampler) return _gfxSampler;
    if (_gfxDevice) {
        _gfxSampler = _gfxDevice->getSampler(_samplerInfo);
        return _gfxSampler;
    }
    debug::errorID(9302);
    return nullptr;
}

std::any TextureBase::serialize(const std::any & /*context*/) { return std::string(); }

void TextureBase::deserialize(const std::any &serializedData, const std::any & /*handle*/) {
    const auto *text = std::any_cast<std::string>(&serializedData);
    if (!text) return;
    const std::vector<std::string> parts = StringUtil::split(*text, ",");
    if (parts.size() >= 4) {
        setFilters(static_cast<Filter>(leadingInteger(parts[0])), static_cast<Filter>(leadingInteger(parts[1])));
        setWrapMode(static_cast<WrapMode>(leadingInteger(parts[2])), static_cast<WrapMode>(leadingInteger(parts[3])));
    }
    if (parts.size() >= 6) {
        setMipFilter(static_cast<Filter>(leadingInteger(parts[4])));
        setAnisotropy(leadingInteger(parts[5]));
    }
}

} // namespace ox
