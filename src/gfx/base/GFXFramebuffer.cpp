#include "gfx/base/GFXFramebuffer.h"

#include <cstddef>
#include <utility>

#include "base/Log.h"

#include "gfx/base/GFXRenderPass.h"
#include "gfx/base/GFXTexture.h"

namespace ox::gfx {

Framebuffer::Framebuffer() : GFXObject(ObjectType::FRAMEBUFFER) {}

Framebuffer::~Framebuffer() = default;

namespace {

// A pass begun on attachments that are missing would encode textures that do not exist. Formats
// are the backend's to match: the no-op device's window images are not of the format a Metal
// window's are, and passes made for one are given the other's.
bool attachmentsFitPass(const FramebufferInfo &info) {
    for (size_t i = 0; i < info.colorTextures.size(); ++i) {
        OX_FAIL_IF(!info.colorTextures[i], false, "Framebuffer refused: colour texture %zu is missing", i);
    }
    if (!info.renderPass) return true;
    const size_t colors = info.renderPass->getColorAttachments().size();
    OX_FAIL_IF(info.colorTextures.size() != colors, false,
               "Framebuffer refused: %zu colour textures for a render pass of %zu colour attachments",
               info.colorTextures.size(), colors);
    return true;
}

} // namespace

void Framebuffer::initialize(const FramebufferInfo &info) {
    // Refused, it is left as it was; one never made begins no pass (reported here, not there).
    if (!attachmentsFitPass(info)) {
        if (!_made) _unmadeReported = true;
        return;
    }
    _made = true;
    _unmadeReported = false;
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
    _made = false;
    _renderPass = nullptr;
    _colorTextures.clear();
    _depthStencilTexture = nullptr;
    _depthStencilResolveTexture = nullptr;
    _held.clear();
}

} // namespace ox::gfx
