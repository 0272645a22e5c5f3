#include "gfx/metal/MTLFramebuffer.h"

#include "gfx/base/GFXTexture.h"

namespace ox::gfx {

OXMTLInputAssembler::~OXMTLInputAssembler() { destroy(); }

OXMTLFramebuffer::~OXMTLFramebuffer() { destroy(); }

void OXMTLFramebuffer::doInit(const FramebufferInfo & /*info*/) {
    _isOffscreen = true;
    _swapchain = nullptr;
    for (Texture *texture : _colorTextures) {
        if (texture && texture->getSwapchain()) {
            _swapchain = texture->getSwapchain();
            _isOffscreen = false;
            break;
        }
    }
    if (_depthStencilTexture && _depthStencilTexture->getSwapchain()) {
        _swapchain = _depthStencilTexture->getSwapchain();
        _isOffscreen = false;
    }
}

void OXMTLFramebuffer::doDestroy() { _swapchain = nullptr; }

} // namespace ox::gfx
