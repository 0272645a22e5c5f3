#include "gfx/base/GFXTexture.h"

#include <algorithm>
#include <utility>

#include "base/Log.h"
#include "gfx/base/GFXSwapchain.h"

namespace ox::gfx {

Texture::Texture() : GFXObject(ObjectType::TEXTURE) {}

Texture::~Texture() = default;

uint32_t Texture::computeHash(const Texture *texture) {
    uint32_t hash = texture->_isTextureView ? computeHash(texture->_viewInfo) : computeHash(texture->_info);
    if (texture->_swapchain) {
        hash = hashCombine(hash, texture->_swapchain->getObjectID());
        hash = hashCombine(hash, texture->_swapchain->getGeneration());
    }
    return hash;
}

void Texture::initialize(const TextureInfo &info) {
    cancelDeferredDestroy();
    _info = info;
    _size = formatSize(_info.format, _info.width, _info.height, _info.depth);
    _hash = computeHash(info);

    _viewInfo.texture = this;
    _viewInfo.type = _info.type;
    _viewInfo.format = _info.format;
    _viewInfo.baseLevel = 0;
    _viewInfo.levelCount = _info.levelCount;
    _viewInfo.baseLayer = 0;
    _viewInfo.layerCount = _info.layerCount;

    doInit(info);
}

void Texture::initialize(const TextureViewInfo &info) {
    cancelDeferredDestroy();
    OX_FAIL_IF(!info.texture, , "Texture view needs a texture to view");
    _info = info.texture->getInfo();
    _viewInfo = info;
    _isTextureView = true;
    HeldReferences viewed;
    if (info.texture != this) viewed.hold(info.texture); // a view of itself would never end
    _viewed = std::move(viewed);
    _size = formatSize(_info.format, _info.width, _info.height, _info.depth);
    _hash = computeHash(info);

    doInit(_viewInfo);
}

void Texture::initialize(const SwapchainTextureInfo &info, Texture *out) {
    out->cancelDeferredDestroy();
    updateTextureInfo(info, out);
    out->doInit(info);
}

void Texture::updateTextureInfo(const SwapchainTextureInfo &info, Texture *out) {
    const bool depth = toNumber(info.format) < FORMAT_COUNT && GFX_FORMAT_INFOS[toNumber(info.format)].hasDepth;
    TextureInfo &ti = out->_info;
    ti.type = TextureType::TEX2D;
    ti.format = info.format;
    ti.width = info.width;
    ti.height = info.height;
    ti.depth = 1;
    ti.flags = TextureFlagBit::NONE;
    ti.layerCount = 1;
    ti.levelCount = 1;
    ti.samples = SampleCount::X1;
    ti.usage = TextureUsageBit::SAMPLED | (depth ? TextureUsageBit::DEPTH_STENCIL_ATTACHMENT : TextureUsageBit::COLOR_ATTACHMENT);
    out->_swapchain = info.swapchain;
    out->_size = formatSize(info.format, info.width, info.height, 1);
    out->_hash = computeHash(out);

    TextureViewInfo &vi = out->_viewInfo;
    vi.texture = out;
    vi.type = TextureType::TEX2D;
    vi.format = info.format;
    vi.baseLevel = 0;
    vi.levelCount = 1;
    vi.baseLayer = 0;
    vi.layerCount = 1;
    vi.basePlane = 0;
    vi.planeCount = info.format == Format::DEPTH_STENCIL ? 2 : 1;
}

void Texture::resize(uint32_t width, uint32_t height) {
    if (width == _info.width && height == _info.height) return;

    const uint32_t fitting = getLevelCount(width, height);
    if (_info.levelCount == getLevelCount(_info.width, _info.height)) {
        _info.levelCount = fitting; // a full mip chain stays full
    } else if (_info.levelCount > 1) {
        _info.levelCount = std::min(_info.levelCount, fitting);
    }

    const uint32_t size = formatSize(_info.format, width, height, _info.depth);
    doResize(width, height, size);

    _info.width = width;
    _info.height = height;
    _size = size;
    _hash = computeHash(this);
}

void Texture::destroy() {
    if (deferDestroy()) return;
    doDestroy();
    _info = TextureInfo{};
    _viewInfo = TextureViewInfo{};
    _isTextureView = false;
    _viewed.clear();
    _size = 0;
    _hash = 0;
}

} // namespace ox::gfx
