#include "gfx/base/GFXFramebuffer.h"

#include <utility>

#include "gfx/base/GFXRenderPass.h"
#include "gfx/base/GFXTexture.h"

namespace ox::gfx {

Framebuffer::Framebuffer() : GFXObject(ObjectType::FRAMEBUFFER) {}

Framebuffer::~Framebuffer() = default;

void Framebuffer::initialize(const FramebufferInfo &info) {
    cancelDeferredDestroy();
    _renderPass = info.renderPass;
    _colorTextures = info.colorTextures;
    _depthStencilTexture = info.depthStencilTexture;
    _depthStencilResolveTexture = info.depthStencilResolveTexture;
    HeldReferences held;
    held.hold(_renderPass);
    held.holdAll(_colorTextures);
    held.hold(_depthStencilTexture);
    held.hold(_depthStencilResolveTexture);
    _held = std::move(held);
    doInit(info);
}

void Framebuffer::destroy() {
    if (deferDestroy()) return;
    doDestroy();
    _renderPass = nullptr;
    _colorTextures.clear();
    _depthStencilTexture = nullptr;
    _depthStencilResolveTexture = nullptr;
    _held.clear();
}

} // namespace ox::gfx
