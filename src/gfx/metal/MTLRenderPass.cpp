#include "gfx/metal/MTLRenderPass.h"

#include "base/Log.h"
#include "gfx/metal/MTLSwapchain.h"
#include "gfx/metal/MTLTexture.h"
#include "gfx/metal/MTLUtils.h"

#include <new>

namespace ox::gfx {

namespace {

// A window image stands for the swapchain's image of that kind, whose colour texture is the
// drawable of the frame being recorded.
OXMTLTexture *attachmentTexture(OXMTLTexture *texture, bool depthStencil) {
    OXMTLSwapchain *swapchain = texture ? texture->swapChain() : nullptr;
    if (!swapchain) return texture;
    return depthStencil ? swapchain->depthStencilTexture() : swapchain->colorTexture();
}

} // namespace

OXMTLRenderPass::~OXMTLRenderPass() { destroy(); }

void OXMTLRenderPass::doInit(const RenderPassInfo & /*info*/) {
    const auto c = static_cast<uint32_t>(_colorAttachments.size());
    OX_FAIL_IF(c > mtl::kMaxColorAttachments, ,
               "OXMTLRenderPass: %u colour attachments, Metal has %u.", c,
               static_cast<uint32_t>(mtl::kMaxColorAttachments));
    _descriptor.reset(new (std::nothrow) mtl::RenderPassDescriptor());
    if (!_descriptor) return;
    _renderTargetSizes.assign(c, {0.F, 0.F});
    for (uint32_t i = 0; i < c; ++i) {
        _descriptor->colorAttachments[i].loadAction = mu::toMTLLoadAction(_colorAttachments[i].loadOp);
        _descriptor->colorAttachments[i].storeAction = mu::toMTLStoreAction(_colorAttachments[i].storeOp);
    }
    _colorAttachmentCount = c;
    _descriptor->depthAttachment.loadAction = mu::toMTLLoadAction(_depthStencilAttachment.depthLoadOp);
    _descriptor->depthAttachment.storeAction = mu::toMTLStoreAction(_depthStencilAttachment.depthStoreOp);
    _descriptor->stencilAttachment.loadAction = mu::toMTLLoadAction(_depthStencilAttachment.stencilLoadOp);
    _descriptor->stencilAttachment.storeAction = mu::toMTLStoreAction(_depthStencilAttachment.stencilStoreOp);

    if (_subpasses.empty()) {
        SubpassInfo all;
        for (uint32_t i = 0; i < c; ++i) all.colors.push_back(i);
        all.depthStencil = _depthStencilAttachment.format != Format::UNKNOWN ? c : INVALID_BINDING;
        _subpasses.push_back(all);
    } else {
        for (SubpassInfo &subpass : _subpasses) {
            if (subpass.depthStencil != INVALID_BINDING && subpass.depthStencil > c) subpass.depthStencil = c;
            if (subpass.depthStencilResolve != INVALID_BINDING && subpass.depthStencilResolve > c) {
                subpass.depthStencilResolve = c;
            }
        }
    }

    // Colour attachments take slots 0, 1, ... in the order they first appear as a colour, and
    // keep them in later subpasses, which read them back as inputs from the same slot.
    _drawBufferSlots.assign(c, INVALID_BINDING);
    _colorIndices.assign(_subpasses.size(), {});
    _inputIndices.assign(_subpasses.size(), {});
    // Indices past the attachments draw nowhere; a pass from script may name millions of them, so
    // they are reported in one line with the first one.
    uint32_t next = 0;
    size_t badCount = 0;
    size_t badSubpass = 0;
    uint32_t badIndex = 0;
    for (size_t s = 0; s < _subpasses.size(); ++s) {
        for (uint32_t a : _subpasses[s].inputs) _inputIndices[s].push_back(a < c ? _drawBufferSlots[a] : a);
        for (uint32_t k : _subpasses[s].colors) {
            if (k >= c) {
                if (badCount++ == 0) badSubpass = s, badIndex = k;
                _colorIndices[s].push_back(INVALID_BINDING);
                continue;
            }
            if (_drawBufferSlots[k] == INVALID_BINDING) _drawBufferSlots[k] = next++;
            _colorIndices[s].push_back(_drawBufferSlots[k]);
        }
    }
    if (badCount != 0) {
        OX_LOGE("OXMTLRenderPass: %zu subpass colour indices name no colour attachment of %u (first: subpass %zu names %u).",
                badCount, c, badSubpass, badIndex);
    }
}

OXMTLSubpassSlots OXMTLRenderPass::subpassSlots(uint32_t subpass) const {
    if (subpass >= _colorIndices.size()) return {};
    return {_inputIndices[subpass], _colorIndices[subpass]};
}

void OXMTLRenderPass::setColorAttachment(size_t slot, OXMTLTexture *texture, int level) {
    OX_FAIL_IF(!_descriptor, , "OXMTLRenderPass: MTLRenderPassDescriptor should not be nullptr.");
    OX_FAIL_IF(slot >= _colorAttachmentCount, ,
               "OXMTLRenderPass: invalid color attachment slot %d.", static_cast<int>(slot));
    texture = attachmentTexture(texture, false);
    mtl::Texture *t = texture ? texture->mtlTexture() : nullptr;
    _descriptor->colorAttachments[slot].texture = t;
    _descriptor->colorAttachments[slot].level = static_cast<mtl::NSUInteger>(level < 0 ? 0 : level);
    _renderTargetSizes[slot] = t ? std::array<float, 2>{static_cast<float>(t->width()), static_cast<float>(t->height())}
                                 : std::array<float, 2>{0.F, 0.F};
}

void OXMTLRenderPass::setDepthStencilAttachment(OXMTLTexture *texture, int level) {
    OX_FAIL_IF(!_descriptor, , "OXMTLRenderPass: MTLRenderPassDescriptor should not be nullptr.");
    texture = attachmentTexture(texture, true);
    mtl::Texture *t = texture ? texture->mtlTexture() : nullptr;
    const auto mip = static_cast<mtl::NSUInteger>(level < 0 ? 0 : level);
    _descriptor->depthAttachment.texture = t;
    _descriptor->depthAttachment.level = mip;
    if (texture && texture->getFormat() == Format::DEPTH_STENCIL) {
        _descriptor->stencilAttachment.texture = t;
        _descriptor->stencilAttachment.level = mip;
    }
    if (_renderTargetSizes.empty() && t) {
        _renderTargetSizes.push_back({static_cast<float>(t->width()), static_cast<float>(t->height())});
    }
}

void OXMTLRenderPass::doDestroy() { _descriptor.reset(); }

} // namespace ox::gfx
