#pragma once

// Render passes: a reusable Metal pass descriptor (load and store actions; textures attached per
// use) and the draw-buffer slot of every colour attachment in each subpass.

#include "layers/metal/MetalRender.h"
#include "gfx/base/GFXRenderPass.h"
#include "gfx/metal/MTLShader.h"

#include <array>
#include <memory>
#include <vector>

namespace ox::gfx {

class OXMTLTexture;

class OXMTLRenderPass final : public RenderPass {
public:
    ~OXMTLRenderPass() override;

    void setColorAttachment(size_t slot, OXMTLTexture *texture, int level);
    void setDepthStencilAttachment(OXMTLTexture *texture, int level);

    mtl::RenderPassDescriptor *mtlRenderPassDescriptor() const { return _descriptor.get(); }
    uint32_t colorAttachmentCount() const { return _colorAttachmentCount; }
    const std::vector<std::array<float, 2>> &renderTargetSizes() const { return _renderTargetSizes; }
    const std::vector<std::vector<uint32_t>> &colorIndices() const { return _colorIndices; }
    const std::vector<std::vector<uint32_t>> &inputIndices() const { return _inputIndices; }
    // The slots the shader translation renumbers a subpass's outputs and inputs with.
    OXMTLSubpassSlots subpassSlots(uint32_t subpass) const;
    uint32_t currentSubpass{0};

protected:
    void doInit(const RenderPassInfo &info) override;
    void doDestroy() override;

private:
    std::unique_ptr<mtl::RenderPassDescriptor> _descriptor;
    uint32_t _colorAttachmentCount{0};
    std::vector<std::array<float, 2>> _renderTargetSizes;
    std::vector<std::vector<uint32_t>> _colorIndices;
    std::vector<std::vector<uint32_t>> _inputIndices;
    std::vector<uint32_t> _drawBufferSlots;
};

} // namespace ox::gfx
