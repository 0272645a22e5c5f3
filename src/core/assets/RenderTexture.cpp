#include "core/assets/RenderTexture.h"

#include <algorithm>
#include <cmath>

#include "base/Debug.h"
#include "base/Log.h"
#include "core/Root.h"
#include "gfx/base/GFXDevice.h"
#include "gfx/base/GFXFramebuffer.h"
#include "gfx/base/GFXTexture.h"

namespace ox {

namespace {

constexpr auto COLOR_BARRIER_ACCESS = static_cast<gfx::AccessFlagBit>(128);

gfx::Device *rootDevice() {
    Root *root = Root::getInstance();
    return root ? root->getDevice() : nullptr;
}

// One RGBA8 colour attachment and a depth-stencil attachment, both cleared and stored.
gfx::RenderPassInfo defaultPass() {
    gfx::RenderPassInfo pass;
    gfx::ColorAttachment color;
    color.format = gfx::Format::RGBA8;
    color.loadOp = gfx::LoadOp::CLEAR;
    color.storeOp = gfx::StoreOp::STORE;
    if (gfx::Device *device = rootDevice()) {
        color.barrier = device->getGeneralBarrier({COLOR_BARRIER_ACCESS, COLOR_BARRIER_ACCESS, gfx::BarrierType{}});
    }
    pass.colorAttachments.push_back(color);
    pass.depthStencilAttachment.format = gfx::Format::DEPTH_STENCIL;
    pass.depthStencilResolveAttachment.format = gfx::Format::UNKNOWN;
    return pass;
}

uint32_t clampSide(uint32_t value) {
    // Through a float as sizes from script arrive; integers up to the limit stay as they are.
    const float side = std::floor(std::min(static_cast<float>(value), static_cast<float>(RenderTexture::MAX_SIZE)));
    return std::max(static_cast<uint32_t>(side), 1U);
}

} // namespace

void RenderTexture::initialize(const IRenderTextureCreateInfo &info) {
    setName(info.name.value_or(""));
    _width = info.width;
    _height = info.height;
    initWindow(info);
}

void RenderTexture::initWindow() {
    services::RenderWindowInfo info;
    info.renderPassInfo = defaultPass();
    info.externalResLow = 0;
    info.externalResHigh = 0;
    info.externalFlag = gfx::TextureFlagBit::NONE;
    applyWindowInfo(info);
}

void RenderTexture::initWindow(const IRenderTextureCreateInfo &info) {
    services::RenderWindowInfo windowInfo;
    windowInfo.renderPassInfo = info.passInfo ? *info.passInfo : defaultPass();
    windowInfo.externalResLow = info.externalResLow.value_or(0);
    windowInfo.externalResHigh = info.externalResHigh.value_or(0);
    windowInfo.externalFlag = info.externalFlag.value_or(gfx::TextureFlagBit::NONE);
    applyWindowInfo(windowInfo);
}

void RenderTexture::applyWindowInfo(const services::RenderWindowInfo &base) {
    services::RenderWindowInfo info = base;
    info.title = getName();
    info.width = _width;
    info.height = _height;
    if (_window) {
        // The same window object stays, so whatever names it keeps naming this texture's target. A
        // window that cannot start says why itself, as on the first start through the root.
        _window->destroy();
        _window->initialize(rootDevice(), info);
        return;
    }
    Root *root = Root::getInstance();
    OX_FAIL_IF(!root, , "RenderTexture %s: no root to make a window with", getName().c_str());
    _window = root->createWindow(info);
}

void RenderTexture::resize(uint32_t width, uint32_t height) {
    _width = clampSide(width);
    _height = clampSide(height);
    if (_window) _window->resize(_width, _height);
}

gfx::Texture *RenderTexture::getGFXTexture() const {
    gfx::Framebuffer *framebuffer = _window ? _window->getFramebuffer() : nullptr;
    if (!framebuffer || framebuffer->getColorTextures().empty()) return nullptr;
    return framebuffer->getColorTextures()[0];
}

std::vector<uint8_t> RenderTexture::readPixels(uint32_t x, uint32_t y, uint32_t width, uint32_t height) const {
    gfx::Texture *texture = getGFXTexture();
    gfx::Device *device = gfx::Device::getInstance();
    if (!texture || !device) {
        debug::errorID(7606);
        return {};
    }
    // Cut to the texture: the copy must not read outside it, nor the buffer overflow.
    const uint32_t texWidth = texture->getWidth(), texHeight = texture->getHeight();
    width = x < texWidth ? std::min(width, texWidth - x) : 0;
    height = y < texHeight ? std::min(height, texHeight - y) : 0;
    const uint64_t pixelSize = gfx::GFX_FORMAT_INFOS[gfx::toNumber(texture->getFormat())].size;
    const uint64_t byteCount = uint64_t{width} * height * pixelSize;
    if (byteCount == 0) return {};
    std::vector<uint8_t> pixels(byteCount, 0);
    gfx::BufferTextureCopy region;
    region.texOffset = {static_cast<int32_t>(x), static_cast<int32_t>(y), 0};
    region.texExtent = {width, height, 1};
    region.texSubres = {0, 0, 1};
    uint8_t *buffer = pixels.data();
    device->copyTextureToBuffers(texture, &buffer, &region, 1);
    return pixels;
}

bool RenderTexture::destroy() {
    if (_window) {
        if (Root *root = Root::getInstance()) root->destroyWindow(_window);
        _window = nullptr;
    }
    return TextureBase::destroy();
}

void RenderTexture::initDefault(const std::optional<std::string> &uuid) {
    TextureBase::initDefault(uuid);
    _width = 1;
    _height = 1;
    initWindow();
}

bool RenderTexture::validate() const {
    return _width >= 1 && _width <= MAX_SIZE && _height >= 1 && _height <= MAX_SIZE;
}

} // namespace ox
