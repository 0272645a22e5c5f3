#include "renderer/gfx-base/GFXFramebuffer.h"

namespace ox::gfx {

Framebuffer::Framebuffer() : GFXObject(ObjectType::FRAMEBUFFER) {}

Framebuffer::~Framebuffer() = default;

void Framebuffer::initialize(const FramebufferInfo &info) {
    _renderPass = info.renderPass;
    _colorTextures = info.colorTextures;
    _depthStencilTexture = info.depthStencilTexture;
    _depthStencilResolveTexture = info.depthStencilResolveTexture;
    doInit(info);
}

void Framebuffer::destroy() {
    doDestroy();
    _renderPass = nullptr;
    _colorTextures.clear();
    _depthStencilTexture = nullptr;
    _depthStencilResolveTexture = nullptr;
}

} // namespace ox::gfx
