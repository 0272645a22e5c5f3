#include "gfx/frame-graph/PassNodeBuilder.h"

#include "gfx/frame-graph/FrameGraph.h"

namespace ox::framegraph {

Handle PassNodeBuilder::read(const Handle &input) const { return _passNode.read(_graph, input); }

Handle PassNodeBuilder::write(const Handle &output) const { return _passNode.write(_graph, output); }

TextureHandle PassNodeBuilder::write(const TextureHandle &output, uint8_t level, uint8_t layer, uint8_t index,
                                     const RenderTargetAttachment::Descriptor &desc) const {
    const TextureHandle handle(_passNode.write(_graph, output));
    if (!handle.isValid()) return handle;
    RenderTargetAttachment attachment;
    attachment.textureHandle = handle;
    attachment.desc = desc;
    attachment.level = level;
    attachment.layer = layer;
    attachment.index = index;
    _passNode.createRenderTargetAttachment(std::move(attachment));
    // Loading the previous contents reads that version, so its writer stays alive.
    if (desc.loadOp == gfx::LoadOp::LOAD) ++_graph.getResourceNode(output).readerCount;
    return handle;
}

void PassNodeBuilder::setSubpass(bool end, bool clearActionIgnorable) const {
    _passNode._subpass = true;
    _passNode._subpassEnd = end;
    _passNode._clearActionIgnorable = clearActionIgnorable;
}

void PassNodeBuilder::setViewportAndScissor(const gfx::Viewport &viewport, const gfx::Rect &scissor) const {
    _passNode._customViewport = true;
    _passNode._viewport = viewport;
    _passNode._scissor = scissor;
}

void PassNodeBuilder::writeToBlackboard(const StringHandle &name, const Handle &handle) const {
    _graph.getBlackboard().insert_or_assign(name, handle);
}

Handle PassNodeBuilder::readFromBlackboard(const StringHandle &name) const {
    const Blackboard &blackboard = _graph.getBlackboard();
    const auto it = blackboard.find(name);
    return it == blackboard.end() ? Handle{} : it->second;
}

} // namespace ox::framegraph
