#include "core/assets/SimpleTexture.h"

#include <algorithm>
#include <bit>

#include "base/Log.h"
#include "core/ArrayBuffer.h"
#include "core/assets/ImageAsset.h"
#include "base/Debug.h"
#include "gfx/base/GFXDevice.h"

namespace ox {

namespace {
bool isPowerOfTwo(uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

uint32_t fullChainLength(uint32_t width, uint32_t height) {
    return static_cast<uint32_t>(std::bit_width(std::max(width, height)));
}

void destroyGfx(IntrusivePtr<gfx::Texture> &texture) {
    if (!texture) return;
    texture->destroy();
    texture = nullptr;
}
} // namespace

SimpleTexture::SimpleTexture() = default;
SimpleTexture::~SimpleTexture() = default;

uint64_t SimpleTexture::levelByteSize(gfx::Format format, uint32_t width, uint32_t height) {
    const uint32_t index = gfx::toNumber(format);
    if (index == 0 || index >= gfx::FORMAT_COUNT) return 0;
    const gfx::FormatInfo &info = gfx::GFX_FORMAT_INFOS[index];
    if (!info.isCompressed) return uint64_t{width} * height * info.size;
    const auto [blockWidth, blockHeight] = gfx::formatAlignment(format);
    const uint64_t blockBytes = gfx::formatSize(format, blockWidth, blockHeight, 1);
    const uint64_t blocksX = (uint64_t{width} + blockWidth - 1) / blockWidth;
    const uint64_t blocksY = (uint64_t{height} + blockHeight - 1) / blockHeight;
    return blocksX * blocksY * blockBytes;
}

bool SimpleTexture::destroy() {
    destroyGfx(_gfxTextureView);
    tryDestroyTexture();
    return TextureBase::destroy();
}

void SimpleTexture::setMipRange(uint32_t baseLevel, uint32_t maxLevel) {
    debug::assertID(baseLevel <= maxLevel, 3124);
    _baseLevel = baseLevel;
    _maxLevel = maxLevel;
    gfx::Device *device = gfx::Device::getInstance();
    if (!device) return;
    IntrusivePtr<gfx::Texture> view;
    if (_gfxTexture) view = createTextureView(device);
    destroyGfx(_gfxTextureView);
    _gfxTextureView = view;
}

void SimpleTexture::tryReset() {
    tryDestroyTextureView();
    tryDestroyTexture();
    if (mipmapLevel == 0) return;
    gfx::Device *device = gfx::Device::getInstance();
    if (!device) return;
    createTexture(device);
    if (_gfxTexture) _gfxTextureView = createTextureView(device);
}

void SimpleTexture::createTexture(gfx::Device *device) {
    if (_width == 0 || _height == 0) return;
    const gfx::Format format = getGFXFormat();
    OX_FAIL_IF(levelByteSize(format, 1, 1) == 0, , "Texture %s: unknown pixel format %u", _id.c_str(), _format);
    const uint32_t maxSize = device->getCapabilities().maxTextureSize;
    OX_FAIL_IF(maxSize != 0 && (_width > maxSize || _height > maxSize), ,
               "Texture %s: %u x %u exceeds the device limit %u", _id.c_str(), _width, _height, maxSize);
    gfx::TextureFlagBit flags = gfx::TextureFlagBit::NONE;
    if (_mipFilter != Filter::NONE && isPowerOfTwo(_width) && isPowerOfTwo(_height)) {
        mipmapLevel = fullChainLength(_width, _height);
        if (!isUsingOfflineMipmaps() && !isBlockFormat(_format)) flags = static_cast<gfx::TextureFlagBit>(1);
    }
    // Script sets the level count: a texture cannot hold more levels than its chain.
    mipmapLevel = std::min(mipmapLevel, fullChainLength(_width, _height));
    gfx::TextureUsageBit usage = gfx::TextureUsageBit::TRANSFER_DST | gfx::TextureUsageBit::SAMPLED;
    if (gfx::toNumber(device->getFormatFeatures(format)) & 1U) usage |= gfx::TextureUsageBit::COLOR_ATTACHMENT;
    const gfx::TextureInfo info = getGfxTextureCreateInfo(usage, format, mipmapLevel, flags);
    IntrusivePtr<gfx::Texture> texture(device->createTexture(info));
    _textureWidth = info.width;
    _textureHeight = info.height;
    _gfxTexture = texture;
    notifyTextureUpdated();
}

gfx::Texture *SimpleTexture::createTextureView(gfx::Device *device) const {
    // The view covers what the texture holds: a level count set before the texture is remade
    // (reset sets it, then the range, then remakes) would ask for levels it does not have yet.
    const uint32_t levels = std::max(1U, std::min(mipmapLevel, _gfxTexture->getInfo().levelCount));
    const uint32_t lastLevel = levels - 1;
    // A base past the last level views the last level; a range ending before its base, one level.
    const uint32_t base = std::min(_baseLevel, lastLevel);
    const uint64_t end = std::min<uint64_t>(uint64_t{_maxLevel} + 1, levels);
    const auto count = static_cast<uint32_t>(end > base ? end - base : 1);
    if (base != _baseLevel) OX_LOGW("Texture %s: base level %u clamped to %u", _id.c_str(), _baseLevel, base);
    return device->createTexture(getGfxTextureViewCreateInfo(_gfxTexture, getGFXFormat(), base, count));
}

void SimpleTexture::tryDestroyTexture() {
    if (!_gfxTexture) return;
    destroyGfx(_gfxTexture);
    notifyTextureUpdated();
}

void SimpleTexture::tryDestroyTextureView() { destroyGfx(_gfxTextureView); }

void SimpleTexture::uploadData(const uint8_t *source, uint32_t byteLength, uint32_t level, uint32_t arrayIndex) {
    gfx::Device *device = gfx::Device::getInstance();
    if (!_gfxTexture || level >= mipmapLevel || !device) return;
    OX_FAIL_IF(arrayIndex >= _gfxTexture->getInfo().layerCount, ,
               "Texture %s: layer %u out of range", _id.c_str(), arrayIndex);
    // A chain that is not square runs out in one dimension first; its last levels are one texel
    // there, as the device holds them, and are uploaded: skipping them (size >> level being 0)
    // would drop the images script gave for them and leave those levels black.
    const uint32_t width = levelExtent(_textureWidth, level);
    const uint32_t height = levelExtent(_textureHeight, level);
    const uint64_t needed = levelByteSize(getGFXFormat(), width, height);
    OX_FAIL_IF(!source || needed == 0 || byteLength < needed, ,
               "Texture %s: level %u (%u x %u) needs %llu bytes, got %u", _id.c_str(), level, width, height,
               static_cast<unsigned long long>(needed), source ? byteLength : 0);
    gfx::BufferTextureCopy region;
    region.texExtent = {width, height, 1};
    region.texSubres = {level, arrayIndex, 1};
    device->copyBuffersToTexture(&source, _gfxTexture, &region, 1);
}

gfx::TextureInfo SimpleTexture::textureInfoOf(gfx::TextureType type, uint32_t layerCount, gfx::TextureUsageBit usage,
                                              gfx::Format format, uint32_t levelCount,
                                              gfx::TextureFlagBit flags) const {
    gfx::TextureInfo info;
    info.type = type;
    info.usage = usage;
    info.format = format;
    info.width = _width;
    info.height = _height;
    info.flags = flags;
    info.layerCount = layerCount;
    info.levelCount = levelCount;
    return info;
}

gfx::TextureViewInfo SimpleTexture::viewInfoOf(gfx::TextureType type, uint32_t layerCount, gfx::Texture *texture,
                                               gfx::Format format, uint32_t baseLevel, uint32_t levelCount) {
    gfx::TextureViewInfo info;
    info.texture = texture;
    info.type = type;
    info.format = format;
    info.baseLevel = baseLevel;
    info.levelCount = levelCount;
    info.layerCount = layerCount;
    return info;
}

void SimpleTexture::uploadDataWithArrayBuffer(const ArrayBuffer &buffer, uint32_t level, uint32_t arrayIndex) {
    uploadData(buffer.getData(), buffer.byteLength(), level, arrayIndex);
}

void SimpleTexture::assignImage(ImageAsset *image, uint32_t level, uint32_t arrayIndex) {
    if (!image || !image->getData()) return;
    uploadData(image->getData(), image->getDataLength(), level, arrayIndex);
    loaded = true;
    emit<AfterAssignImage>(image);
}

} // namespace ox
