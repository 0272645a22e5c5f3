#include "gfx/base/GFXRenderPass.h"

namespace ox::gfx {

RenderPass::RenderPass() : GFXObject(ObjectType::RENDER_PASS) {}

RenderPass::~RenderPass() = default;

void RenderPass::initialize(const RenderPassInfo &info) {
    cancelDeferredDestroy();
    _colorAttachments = info.colorAttachments;
    _depthStencilAttachment = info.depthStencilAttachment;
    _depthStencilResolveAttachment = info.depthStencilResolveAttachment;
    _subpasses = info.subpasses;
    _dependencies = info.dependencies;
    _hash = computeHash();
    doInit(info);
}

void RenderPass::destroy() {
    if (deferDestroy()) return;
    doDestroy();
    _colorAttachments.clear();
    _subpasses.clear();
    _hash = 0;
}

uint32_t RenderPass::computeHash() const {
    auto seed = static_cast<uint32_t>(_colorAttachments.size() * 2 + 3);
    for (const ColorAttachment &attachment : _colorAttachments) {
        seed = hashCombine(seed, Hasher<ColorAttachment>{}(attachment));
    }
    seed = hashCombine(seed, Hasher<DepthStencilAttachment>{}(_depthStencilAttachment));
    seed = hashCombine(seed, Hasher<DepthStencilAttachment>{}(_depthStencilResolveAttachment));
    return hashCombine(seed, hashList(_subpasses));
}

} // namespace ox::gfx
