#pragma once

#include <cstdint>
#include <vector>

#include "gfx/frame-graph/CallbackPass.h"
#include "gfx/frame-graph/RenderTargetAttachment.h"

namespace ox::gfx {
class CommandBuffer;
}

namespace ox::framegraph {

class FrameGraph;
class PassNode;

// One gfx render pass made of the live passes that share a device pass id: each of them is one
// subpass, and the passes merged into it run inside that subpass after it.
class DevicePass final {
public:
    struct PassEntry {
        Executable *executable{nullptr};
        bool customViewport{false};
        gfx::Viewport viewport;
        gfx::Rect scissor;
    };
    struct SubpassEntry {
        gfx::SubpassInfo info;
        std::vector<PassEntry> passes;
    };
    struct AttachmentEntry {
        RenderTargetAttachment attachment;
        gfx::Texture *texture{nullptr};
    };

    DevicePass(const FrameGraph &graph, const std::vector<PassNode *> &subpassNodes);
    // Rebuilds the pass for another list of subpass nodes, keeping the capacity of its lists.
    void build(const FrameGraph &graph, const std::vector<PassNode *> &subpassNodes);

    void execute();

    const std::vector<SubpassEntry> &getSubpasses() const { return _subpasses; }
    const std::vector<AttachmentEntry> &getAttachments() const { return _attachments; }
    const DevicePassResourceTable &getResourceTable() const { return _resourceTable; }
    // The description the last begin of a render pass used.
    const gfx::RenderPassInfo &getRenderPassInfo() const { return _renderPass.desc; }
    const gfx::Viewport &getViewport() const { return _viewport; }
    const gfx::Rect &getScissor() const { return _scissor; }

private:
    void append(const FrameGraph &graph, const PassNode *passNode, SubpassEntry &subpass,
                std::vector<RenderTargetAttachment> &attachments);
    void append(const FrameGraph &graph, const RenderTargetAttachment &attachment,
                std::vector<RenderTargetAttachment> &attachments, gfx::SubpassInfo &subpass);
    bool takeColorSlot(uint8_t &slot);
    void chooseRenderArea();
    void begin(gfx::CommandBuffer *cmdBuff);
    void next(gfx::CommandBuffer *cmdBuff) noexcept;
    void end(gfx::CommandBuffer *cmdBuff);

    std::vector<SubpassEntry> _subpasses;
    std::vector<AttachmentEntry> _attachments;
    uint16_t _slotMask{0};
    DevicePassResourceTable _resourceTable;
    gfx::Viewport _viewport;
    gfx::Rect _scissor;
    gfx::Viewport _curViewport;
    gfx::Rect _curScissor;
    RenderPass _renderPass;
    Framebuffer _framebuffer;
};

} // namespace ox::framegraph
