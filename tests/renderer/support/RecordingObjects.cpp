#include "renderer/support/RecordingObjects.h"

namespace ox::gfx::test {

void RecordingBuffer::update(const void *data, uint32_t size) {
    const auto *bytes = static_cast<const uint8_t *>(data);
    _lastUpdate.assign(bytes, bytes + size);
    _log.add("Buffer.update", this, {size});
}

void RecordingBuffer::doInit(const BufferInfo &info) { _log.add("Buffer.doInit", this, {info.size}); }
void RecordingBuffer::doInit(const BufferViewInfo &info) { _log.add("Buffer.doInitView", this, {info.offset, info.range}); }
void RecordingBuffer::doResize(uint32_t size, uint32_t count) { _log.add("Buffer.doResize", this, {size, count}); }
void RecordingBuffer::doDestroy() { _log.add("Buffer.doDestroy", this); }

void RecordingTexture::doInit(const TextureInfo &info) { _log.add("Texture.doInit", this, {info.width, info.height}); }
void RecordingTexture::doInit(const TextureViewInfo & /*info*/) { _log.add("Texture.doInitView", this); }
void RecordingTexture::doDestroy() { _log.add("Texture.doDestroy", this); }
void RecordingTexture::doResize(uint32_t width, uint32_t height, uint32_t size) {
    _log.add("Texture.doResize", this, {width, height, size});
}
void RecordingTexture::doInit(const SwapchainTextureInfo &info) {
    _log.add("Texture.doInitSwapchain", this, {info.width, info.height});
}

void RecordingSwapchain::doInit(const SwapchainInfo &info) {
    _log.add("Swapchain.doInit", this, {info.width, info.height});
    holdTexture(_colorTexture, new RecordingTexture(_log));
    holdTexture(_depthStencilTexture, new RecordingTexture(_log));
    Texture::initialize(SwapchainTextureInfo{this, Format::RGBA8, info.width, info.height}, _colorTexture);
    Texture::initialize(SwapchainTextureInfo{this, Format::DEPTH_STENCIL, info.width, info.height}, _depthStencilTexture);
}

void RecordingSwapchain::doDestroy() {
    _log.add("Swapchain.doDestroy", this);
    for (Texture **slot : {&_depthStencilTexture, &_colorTexture}) {
        if (*slot) (*slot)->destroy();
        holdTexture(*slot, nullptr);
    }
}

void RecordingSwapchain::doResize(uint32_t width, uint32_t height, SurfaceTransform transform) {
    _log.add("Swapchain.doResize", this, {width, height, toNumber(transform)});
    _surfaceTransform = transform;
    ++_generation;
    for (Texture *texture : {_colorTexture, _depthStencilTexture}) {
        if (texture) Texture::updateTextureInfo(SwapchainTextureInfo{this, texture->getFormat(), width, height}, texture);
    }
}

void RecordingSwapchain::doDestroySurface() { _log.add("Swapchain.doDestroySurface", this); }

void RecordingSwapchain::doCreateSurface(void *windowHandle) {
    _log.add("Swapchain.doCreateSurface", this, {reinterpret_cast<uintptr_t>(windowHandle)});
    ++_generation;
}

void RecordingQueue::submit(CommandBuffer *const * /*cmdBuffs*/, uint32_t count) {
    _log.add("Queue.submit", this, {count});
}
void RecordingQueue::doInit(const QueueInfo & /*info*/) { _log.add("Queue.doInit", this); }
void RecordingQueue::doDestroy() { _log.add("Queue.doDestroy", this); }

void RecordingQueryPool::store(uint32_t id, uint64_t value) {
    std::lock_guard<std::mutex> lock(_mutex);
    _results[id] = value;
}
void RecordingQueryPool::doInit(const QueryPoolInfo & /*info*/) { _log.add("QueryPool.doInit", this); }
void RecordingQueryPool::doDestroy() { _log.add("QueryPool.doDestroy", this); }

void RecordingCommandBuffer::record(const char *name, std::vector<uint64_t> args) {
    _log.add(std::string("CommandBuffer.") + name, this, std::move(args));
}

void RecordingCommandBuffer::begin(RenderPass *, uint32_t subpass, Framebuffer *) { record("begin", {subpass}); }
void RecordingCommandBuffer::end() { record("end"); }
void RecordingCommandBuffer::beginRenderPass(RenderPass *, Framebuffer *, const Rect &renderArea, const Color *, float,
                                             uint32_t stencil, CommandBuffer *const *, uint32_t secondaryCBCount) {
    record("beginRenderPass", {renderArea.width, renderArea.height, stencil, secondaryCBCount});
}
void RecordingCommandBuffer::endRenderPass() { record("endRenderPass"); }
void RecordingCommandBuffer::insertMarker(const MarkerInfo &) { record("insertMarker"); }
void RecordingCommandBuffer::beginMarker(const MarkerInfo &) { record("beginMarker"); }
void RecordingCommandBuffer::endMarker() { record("endMarker"); }
void RecordingCommandBuffer::bindPipelineState(PipelineState *) { record("bindPipelineState"); }
void RecordingCommandBuffer::bindDescriptorSet(uint32_t set, DescriptorSet *, uint32_t dynamicOffsetCount,
                                               const uint32_t *dynamicOffsets) {
    std::vector<uint64_t> args{set, dynamicOffsetCount};
    for (uint32_t i = 0; i < dynamicOffsetCount; ++i) args.push_back(dynamicOffsets[i]);
    record("bindDescriptorSet", std::move(args));
}
void RecordingCommandBuffer::bindInputAssembler(InputAssembler *) { record("bindInputAssembler"); }
void RecordingCommandBuffer::setViewport(const Viewport &vp) { record("setViewport", {vp.width, vp.height}); }
void RecordingCommandBuffer::setScissor(const Rect &rect) { record("setScissor", {rect.width, rect.height}); }
void RecordingCommandBuffer::setLineWidth(float) { record("setLineWidth"); }
void RecordingCommandBuffer::setDepthBias(float, float, float) { record("setDepthBias"); }
void RecordingCommandBuffer::setBlendConstants(const Color &) { record("setBlendConstants"); }
void RecordingCommandBuffer::setDepthBound(float, float) { record("setDepthBound"); }
void RecordingCommandBuffer::setStencilWriteMask(StencilFace face, uint32_t mask) {
    record("setStencilWriteMask", {toNumber(face), mask});
}
void RecordingCommandBuffer::setStencilCompareMask(StencilFace face, uint32_t ref, uint32_t mask) {
    record("setStencilCompareMask", {toNumber(face), ref, mask});
}
void RecordingCommandBuffer::nextSubpass() { record("nextSubpass"); }
void RecordingCommandBuffer::draw(const DrawInfo &info) {
    record("draw", {info.vertexCount, info.firstVertex, info.indexCount, info.firstIndex,
                    static_cast<uint64_t>(static_cast<int64_t>(info.vertexOffset)), info.instanceCount,
                    info.firstInstance});
}
void RecordingCommandBuffer::updateBuffer(Buffer *, const void *, uint32_t size) { record("updateBuffer", {size}); }
void RecordingCommandBuffer::copyBuffersToTexture(const uint8_t *const *, Texture *, const BufferTextureCopy *,
                                                  uint32_t count) {
    record("copyBuffersToTexture", {count});
}
void RecordingCommandBuffer::blitTexture(Texture *, Texture *, const TextureBlit *, uint32_t count, Filter filter) {
    record("blitTexture", {count, toNumber(filter)});
}
void RecordingCommandBuffer::copyTexture(Texture *, Texture *, const TextureCopy *, uint32_t count) {
    record("copyTexture", {count});
}
void RecordingCommandBuffer::resolveTexture(Texture *, Texture *, const TextureCopy *, uint32_t count) {
    record("resolveTexture", {count});
}
void RecordingCommandBuffer::execute(CommandBuffer *const *, uint32_t count) { record("execute", {count}); }
void RecordingCommandBuffer::dispatch(const DispatchInfo &info) {
    record("dispatch", {info.groupCountX, info.groupCountY, info.groupCountZ});
}
void RecordingCommandBuffer::beginQuery(QueryPool *, uint32_t id) { record("beginQuery", {id}); }
void RecordingCommandBuffer::endQuery(QueryPool *, uint32_t id) { record("endQuery", {id}); }
void RecordingCommandBuffer::resetQueryPool(QueryPool *) { record("resetQueryPool"); }
void RecordingCommandBuffer::completeQueryPool(QueryPool *) { record("completeQueryPool"); }
void RecordingCommandBuffer::customCommand(CustomCommand &&cmd) {
    record("customCommand");
    if (cmd) cmd(nullptr);
}
void RecordingCommandBuffer::pipelineBarrier(const GeneralBarrier *, const BufferBarrier *const *, const Buffer *const *,
                                             uint32_t bufferBarrierCount, const TextureBarrier *const *,
                                             const Texture *const *, uint32_t textureBarrierCount) {
    record("pipelineBarrier", {bufferBarrierCount, textureBarrierCount});
}
void RecordingCommandBuffer::doInit(const CommandBufferInfo &) { record("doInit"); }
void RecordingCommandBuffer::doDestroy() { record("doDestroy"); }

} // namespace ox::gfx::test
