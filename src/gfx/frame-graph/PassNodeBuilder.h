#pragma once

#include "gfx/frame-graph/PassNode.h"

namespace ox::framegraph {

// How a stage describes the pass it has just added; lives only during the stage's setup.
class PassNodeBuilder final {
public:
    PassNodeBuilder(FrameGraph &graph, PassNode &passNode) noexcept : _graph(graph), _passNode(passNode) {}

    // A new transient resource; the result names its version 0.
    template <typename ResourceType>
    TypedHandle<ResourceType> createResource(const StringHandle &name,
                                             const typename ResourceType::Descriptor &desc) const;

    Handle read(const Handle &input) const;
    template <typename ResourceType>
    TypedHandle<ResourceType> read(const TypedHandle<ResourceType> &input) const {
        return TypedHandle<ResourceType>(read(static_cast<const Handle &>(input)));
    }
    // A write without attachment (buffers).
    Handle write(const Handle &output) const;
    template <typename ResourceType>
    TypedHandle<ResourceType> write(const TypedHandle<ResourceType> &output) const {
        return TypedHandle<ResourceType>(write(static_cast<const Handle &>(output)));
    }
    // Renders into the texture; a LOAD descriptor counts as reading the previous version.
    TextureHandle write(const TextureHandle &output, uint8_t level, uint8_t layer, uint8_t index,
                        const RenderTargetAttachment::Descriptor &desc) const;
    TextureHandle write(const TextureHandle &output, const RenderTargetAttachment::Descriptor &desc) const {
        return write(output, 0, 0, 0, desc);
    }

    void markSideEffect() const { _passNode._sideEffect = true; }
    void setSubpass(bool end, bool clearActionIgnorable) const;
    void setViewportAndScissor(const gfx::Viewport &viewport, const gfx::Rect &scissor) const;

    void writeToBlackboard(const StringHandle &name, const Handle &handle) const;
    // The invalid handle when the name was never written.
    Handle readFromBlackboard(const StringHandle &name) const;

private:
    FrameGraph &_graph;
    PassNode &_passNode;
};

} // namespace ox::framegraph
