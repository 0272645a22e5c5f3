#include "gfx/metal/MTLCommandBuffer.h"

#include <cstdint>

#include "base/Log.h"
#include "gfx/base/GFXBuffer.h"
#include "gfx/base/GFXFramebuffer.h"
#include "gfx/base/GFXInputAssembler.h"

// What this backend refuses of a command before it records it. Used straight, it asks these
// itself; behind the device agent the agent asks them as it records, sends on only what they
// admit, and the replay is trusted. So each reads its arguments as the caller's objects have
// them (the agent's, behind the agent) and nothing the recording changes.

namespace ox::gfx {

bool OXMTLCommandBuffer::admits(const CommandContext & /*bound*/, cmd::beginRenderPass, RenderPass *renderPass,
                                Framebuffer *fbo, const Rect & /*renderArea*/, const Color * /*colors*/,
                                float /*depth*/, uint32_t /*stencil*/, CommandBuffer *const * /*secondaryCBs*/,
                                uint32_t /*secondaryCBCount*/) const {
    // Clear colours are looked at as the pass is encoded: the agent always sends them (zero where
    // none were given), given straight none are refused there with this same line.
    OX_FAIL_IF(!renderPass || !fbo, false,
               "OXMTLCommandBuffer: a render pass needs a render pass, a framebuffer and clear colours.");
    if (!fbo->isMade()) {
        if (fbo->takeUnmadeReport()) {
            OX_LOGE("OXMTLCommandBuffer: render pass refused: framebuffer %u has no attachments", fbo->getObjectID());
        }
        return false;
    }
    return true;
}

bool OXMTLCommandBuffer::admits(const CommandContext & /*bound*/, cmd::bindDescriptorSet, uint32_t set,
                                DescriptorSet * /*descriptorSet*/, uint32_t /*dynamicOffsetCount*/,
                                const uint32_t * /*dynamicOffsets*/) const {
    OX_FAIL_IF(set >= _gpuDescriptorSets.size(), false,
               "OXMTLCommandBuffer: descriptor set index %u is beyond the %zu sets.", set, _gpuDescriptorSets.size());
    return true;
}

// Indices past the index buffer would read memory that is not the buffer's; a vertex buffer made
// empty has nothing to read. Whether the buffers got the storage they asked for is known only as
// the draw is encoded, on the render thread.
bool OXMTLCommandBuffer::admits(const CommandContext &bound, cmd::draw, const DrawInfo &info) const {
    const InputAssembler *ia = bound.inputAssembler;
    if (!ia) return true;
    const auto &buffers = ia->getVertexBuffers();
    for (const Attribute &attribute : ia->getAttributes()) {
        if (attribute.stream >= buffers.size() || !buffers[attribute.stream]) continue;
        const Buffer *buffer = buffers[attribute.stream];
        OX_FAIL_IF(buffer->getSize() == 0, false, "Draw refused: vertex buffer %u (0 bytes) has no storage",
                   buffer->getObjectID());
    }
    const Buffer *indexBuffer = ia->getIndexBuffer();
    if (!indexBuffer || info.indexCount == 0) return true;
    OX_FAIL_IF(uint64_t{info.firstIndex} + info.indexCount > indexBuffer->getCount(), false,
               "Draw of indices %u to %u refused: index buffer %u holds %u", info.firstIndex,
               info.firstIndex + info.indexCount, indexBuffer->getObjectID(), indexBuffer->getCount());
    return true;
}

// State Metal sets in the pipeline, or not at all.
bool OXMTLCommandBuffer::admits(const CommandContext & /*bound*/, cmd::setLineWidth, float /*width*/) const {
    OX_LOGW("Metal doesn't support setting line width.");
    return false;
}
bool OXMTLCommandBuffer::admits(const CommandContext & /*bound*/, cmd::setDepthBound, float /*minBounds*/,
                                float /*maxBounds*/) const {
    OX_LOGE("Metal doesn't support setting depth bound.");
    return false;
}
bool OXMTLCommandBuffer::admits(const CommandContext & /*bound*/, cmd::setStencilWriteMask, StencilFace /*face*/,
                                uint32_t /*mask*/) const {
    OX_LOGE("Don't support change stencil write mask here.");
    return false;
}
bool OXMTLCommandBuffer::admits(const CommandContext & /*bound*/, cmd::setStencilCompareMask, StencilFace /*face*/,
                                uint32_t /*ref*/, uint32_t /*mask*/) const {
    OX_LOGE("Don't support change stencil compare mask here.");
    return false;
}

} // namespace ox::gfx
