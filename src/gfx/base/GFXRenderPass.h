#pragma once

#include <cstdint>
#include <vector>

#include "base/RefCounted.h"
#include "gfx/base/GFXInfos.h"
#include "gfx/base/GFXObject.h"

namespace ox::gfx {

class RenderPass : public GFXObject, public RefCounted {
public:
    RenderPass();
    ~RenderPass() override;

    // The record hash (dependencies included); differs from a pass's own hash.
    static uint32_t computeHash(const RenderPassInfo &info) { return Hasher<RenderPassInfo>{}(info); }

    void initialize(const RenderPassInfo &info);
    void destroy();

    const std::vector<ColorAttachment> &getColorAttachments() const { return _colorAttachments; }
    const DepthStencilAttachment &getDepthStencilAttachment() const { return _depthStencilAttachment; }
    const DepthStencilAttachment &getDepthStencilResolveAttachment() const { return _depthStencilResolveAttachment; }
    const std::vector<SubpassInfo> &getSubpasses() const { return _subpasses; }
    const std::vector<SubpassDependency> &getDependencies() const { return _dependencies; }
    uint32_t getHash() const { return _hash; }

protected:
    virtual void doInit(const RenderPassInfo &info) = 0;
    virtual void doDestroy() = 0;

    // Passes with equal attachments and subpasses are compatible whatever their dependencies.
    uint32_t computeHash() const;

    std::vector<ColorAttachment> _colorAttachments;
    DepthStencilAttachment _depthStencilAttachment;
    DepthStencilAttachment _depthStencilResolveAttachment;
    std::vector<SubpassInfo> _subpasses;
    std::vector<SubpassDependency> _dependencies;
    uint32_t _hash{0};
};

} // namespace ox::gfx
