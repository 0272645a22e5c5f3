#include "gfx/base/GFXCommandBuffer.h"

#include <algorithm>

#include "base/Log.h"
#include "gfx/base/GFXRenderPass.h"

namespace ox::gfx {

CommandBuffer::CommandBuffer() : GFXObject(ObjectType::COMMAND_BUFFER) {}

CommandBuffer::~CommandBuffer() = default;

void CommandBuffer::initialize(const CommandBufferInfo &info) {
    cancelDeferredDestroy();
    _type = info.type;
    _queue = info.queue;
    doInit(info);
}

void CommandBuffer::destroy() {
    if (deferDestroy()) return;
    doDestroy();
    _type = CommandBufferType::PRIMARY;
    _queue = nullptr;
}

void CommandBuffer::beginRenderPass(RenderPass *renderPass, Framebuffer *fbo, const Rect &renderArea,
                                    const std::vector<Color> &colors, float depth, uint32_t stencil,
                                    const CommandBufferList &secondaryCBs) {
    const size_t attachments = renderPass ? renderPass->getColorAttachments().size() : 0;
    std::vector<Color> padded;
    if (colors.size() < attachments) {
        padded = colors;
        padded.resize(attachments);
    }
    beginRenderPass(renderPass, fbo, renderArea, padded.empty() ? colors.data() : padded.data(), depth, stencil,
                    secondaryCBs.data(), static_cast<uint32_t>(secondaryCBs.size()));
}

namespace {
uint32_t pairedCount(size_t barriers, size_t resources, const char *kind) {
    if (barriers != resources) {
        OX_LOGE("pipelineBarrier: %zu %s barriers for %zu %ss; the unpaired ones are left out", barriers, kind,
                resources, kind);
    }
    return static_cast<uint32_t>(std::min(barriers, resources));
}
} // namespace

void CommandBuffer::pipelineBarrier(const GeneralBarrier *barrier, const std::vector<BufferBarrier *> &bufferBarriers,
                                    const std::vector<Buffer *> &buffers,
                                    const std::vector<TextureBarrier *> &textureBarriers,
                                    const std::vector<Texture *> &textures) {
    pipelineBarrier(barrier, bufferBarriers.data(), buffers.data(),
                    pairedCount(bufferBarriers.size(), buffers.size(), "buffer"), textureBarriers.data(),
                    textures.data(), pairedCount(textureBarriers.size(), textures.size(), "texture"));
}

} // namespace ox::gfx
