#include "gfx/base/GFXSwapchain.h"

namespace ox::gfx {

Swapchain::Swapchain() : GFXObject(ObjectType::SWAPCHAIN) {}

Swapchain::~Swapchain() {
    holdTexture(_colorTexture, nullptr);
    holdTexture(_depthStencilTexture, nullptr);
}

void Swapchain::initialize(const SwapchainInfo &info) {
    _windowId = info.windowId;
    _windowHandle = info.windowHandle;
    _vsyncMode = info.vsyncMode;
    doInit(info);
}

void Swapchain::destroy() {
    doDestroy();
    _windowHandle = nullptr;
    _windowId = 0;
}

void Swapchain::holdTexture(Texture *&slot, Texture *texture) {
    retain(texture);
    gfx::release(slot);
    slot = texture;
}

} // namespace ox::gfx
