#include "gfx/support/RecordingObjects.h"

#include <sstream>

namespace ox::gfx::test {
namespace {

// A list the caller passed as items plus a count; NO_LIST where it passed none.
template <typename T, typename Item>
Arg listOf(const T *items, size_t count, Item item) {
    if (!items) return NO_LIST;
    Args out;
    for (size_t i = 0; i < count; ++i) out.push_back(item(items[i]));
    return list(out);
}

template <typename T, typename Item>
Arg listOf(const std::vector<T> &items, Item item) {
    Args out;
    for (const T &i : items) out.push_back(item(i));
    return list(out);
}

const auto self = [](const auto &item) { return Arg(item); };
const auto nameOf = [](const auto &item) { return Arg(item.name); };

// A colour as one text, "x/y/z/w".
Arg color(const Color &c) {
    std::ostringstream out;
    out << c.x << '/' << c.y << '/' << c.z << '/' << c.w;
    return out.str();
}

} // namespace

void RecordingBuffer::update(const void *data, uint32_t size) {
    const auto *bytes = static_cast<const uint8_t *>(data);
    _lastUpdate.assign(bytes, bytes + size);
    _log->add("Buffer.update", this, {size});
}

RecordingBuffer::~RecordingBuffer() { _log->add("Buffer.delete", this); }
void RecordingBuffer::doInit(const BufferInfo &info) { _log->add("Buffer.doInit", this, {info.size}); }
void RecordingBuffer::doInit(const BufferViewInfo &info) {
    _log->add("Buffer.doInitView", this, {info.buffer, info.offset, info.range});
}
void RecordingBuffer::doResize(uint32_t size, uint32_t count) { _log->add("Buffer.doResize", this, {size, count}); }
void RecordingBuffer::doDestroy() { _log->add("Buffer.doDestroy", this); }

RecordingTexture::~RecordingTexture() { _log->add("Texture.delete", this); }
void RecordingTexture::doInit(const TextureInfo &info) { _log->add("Texture.doInit", this, {info.width, info.height}); }
void RecordingTexture::doInit(const TextureViewInfo &info) {
    _log->add("Texture.doInitView", this, {info.texture});
    // A real device refuses a view past its texture's levels; the log says so for the tests.
    const uint32_t levels = info.texture ? info.texture->getInfo().levelCount : 0;
    if (info.levelCount == 0 || info.baseLevel >= levels || info.levelCount > levels - info.baseLevel) {
        _log->add("Texture.viewPastLevels", this, {info.baseLevel, info.levelCount, levels});
    }
}
void RecordingTexture::doDestroy() { _log->add("Texture.doDestroy", this); }
void RecordingTexture::doResize(uint32_t width, uint32_t height, uint32_t size) {
    _log->add("Texture.doResize", this, {width, height, size});
}
void RecordingTexture::doInit(const SwapchainTextureInfo &info) {
    _log->add("Texture.doInitSwapchain", this, {info.width, info.height});
}

void RecordingSwapchain::doInit(const SwapchainInfo &info) {
    _log->add("Swapchain.doInit", this, {info.width, info.height});
    holdTexture(_colorTexture, new RecordingTexture(_log));
    holdTexture(_depthStencilTexture, new RecordingTexture(_log));
    Texture::initialize(SwapchainTextureInfo{this, Format::RGBA8, info.width, info.height}, _colorTexture);
    Texture::initialize(SwapchainTextureInfo{this, Format::DEPTH_STENCIL, info.width, info.height}, _depthStencilTexture);
}

void RecordingSwapchain::doDestroy() {
    _log->add("Swapchain.doDestroy", this);
    for (Texture **slot : {&_depthStencilTexture, &_colorTexture}) {
        if (*slot) (*slot)->destroy();
        holdTexture(*slot, nullptr);
    }
}

void RecordingSwapchain::doResize(uint32_t width, uint32_t height, SurfaceTransform transform) {
    _log->add("Swapchain.doResize", this, {width, height, toNumber(transform)});
    _surfaceTransform = transform;
    ++_generation;
    for (Texture *texture : {_colorTexture, _depthStencilTexture}) {
        if (texture) Texture::updateTextureInfo(SwapchainTextureInfo{this, texture->getFormat(), width, height}, texture);
    }
}

void RecordingSwapchain::doDestroySurface() { _log->add("Swapchain.doDestroySurface", this, {_windowHandle}); }

void RecordingSwapchain::doCreateSurface(void *windowHandle) {
    _log->add("Swapchain.doCreateSurface", this, {windowHandle});
    ++_generation;
}

void RecordingQueue::submit(CommandBuffer *const *cmdBuffs, uint32_t count) {
    _log->add("Queue.submit", this, {count ? cmdBuffs[0] : nullptr, count});
}
void RecordingQueue::doInit(const QueueInfo & /*info*/) { _log->add("Queue.doInit", this); }
void RecordingQueue::doDestroy() { _log->add("Queue.doDestroy", this); }

void RecordingQueryPool::store(uint32_t id, uint64_t value) {
    std::lock_guard<std::mutex> lock(_mutex);
    _results[id] = value;
}
void RecordingQueryPool::doInit(const QueryPoolInfo & /*info*/) { _log->add("QueryPool.doInit", this); }
void RecordingQueryPool::doDestroy() { _log->add("QueryPool.doDestroy", this); }

void RecordingCommandBuffer::record(const char *name, Args args) {
    _log->add(std::string("CommandBuffer.") + name, this, std::move(args));
}

void RecordingCommandBuffer::begin(RenderPass *renderPass, uint32_t subpass, Framebuffer *frameBuffer) {
    record("begin", {renderPass, subpass, frameBuffer});
}
void RecordingCommandBuffer::end() { record("end"); }
void RecordingCommandBuffer::beginRenderPass(RenderPass *renderPass, Framebuffer *fbo, const Rect &renderArea,
                                             const Color *colors, float depth, uint32_t stencil,
                                             CommandBuffer *const *secondaryCBs, uint32_t secondaryCBCount) {
    const size_t colorCount = renderPass ? renderPass->getColorAttachments().size() : 0;
    record("beginRenderPass", {renderPass, fbo, renderArea.x, renderArea.y, renderArea.width, renderArea.height,
                               listOf(colors, colorCount, color), depth,
                               stencil, listOf(secondaryCBs, secondaryCBCount, self), secondaryCBCount});
}
void RecordingCommandBuffer::endRenderPass() { record("endRenderPass"); }
void RecordingCommandBuffer::insertMarker(const MarkerInfo &marker) {
    record("insertMarker", {marker.name, color(marker.color)});
}
void RecordingCommandBuffer::beginMarker(const MarkerInfo &marker) {
    record("beginMarker", {marker.name, color(marker.color)});
}
void RecordingCommandBuffer::endMarker() { record("endMarker"); }
void RecordingCommandBuffer::bindPipelineState(PipelineState *pso) { record("bindPipelineState", {pso}); }
void RecordingCommandBuffer::bindDescriptorSet(uint32_t set, DescriptorSet *descriptorSet, uint32_t dynamicOffsetCount,
                                               const uint32_t *dynamicOffsets) {
    record("bindDescriptorSet",
           {set, descriptorSet, dynamicOffsetCount, listOf(dynamicOffsets, dynamicOffsetCount, self)});
}
void RecordingCommandBuffer::bindInputAssembler(InputAssembler *ia) { record("bindInputAssembler", {ia}); }
void RecordingCommandBuffer::setViewport(const Viewport &vp) {
    record("setViewport", {vp.left, vp.top, vp.width, vp.height, vp.minDepth, vp.maxDepth});
}
void RecordingCommandBuffer::setScissor(const Rect &rect) {
    record("setScissor", {rect.x, rect.y, rect.width, rect.height});
}
void RecordingCommandBuffer::setLineWidth(float width) { record("setLineWidth", {width}); }
void RecordingCommandBuffer::setDepthBias(float constant, float clamp, float slope) {
    record("setDepthBias", {constant, clamp, slope});
}
void RecordingCommandBuffer::setBlendConstants(const Color &constants) {
    record("setBlendConstants", {color(constants)});
}
void RecordingCommandBuffer::setDepthBound(float minBounds, float maxBounds) {
    record("setDepthBound", {minBounds, maxBounds});
}
void RecordingCommandBuffer::setStencilWriteMask(StencilFace face, uint32_t mask) {
    record("setStencilWriteMask", {toNumber(face), mask});
}
void RecordingCommandBuffer::setStencilCompareMask(StencilFace face, uint32_t ref, uint32_t mask) {
    record("setStencilCompareMask", {toNumber(face), ref, mask});
}
void RecordingCommandBuffer::nextSubpass() { record("nextSubpass"); }
void RecordingCommandBuffer::draw(const DrawInfo &info) {
    record("draw", {info.vertexCount, info.firstVertex, info.indexCount, info.firstIndex, info.vertexOffset,
                    info.instanceCount, info.firstInstance});
}
// The first and last byte show the payload arrived whole.
void RecordingCommandBuffer::updateBuffer(Buffer *buff, const void *data, uint32_t size) {
    const auto *bytes = static_cast<const uint8_t *>(data);
    _lastUpdatePayload = data;
    _bufferUpdates[buff].assign(bytes, bytes + size);
    Args args{buff, size};
    if (size) args.insert(args.end(), {bytes[0], bytes[size - 1]});
    record("updateBuffer", std::move(args));
}
std::vector<uint8_t> RecordingCommandBuffer::updatedBytes(const Buffer *buffer) const {
    auto found = _bufferUpdates.find(buffer);
    return found == _bufferUpdates.end() ? std::vector<uint8_t>{} : found->second;
}
void RecordingCommandBuffer::copyBuffersToTexture(const uint8_t *const *buffers, Texture *texture,
                                                  const BufferTextureCopy *regions, uint32_t count) {
    _uploads = uploadedBytes(buffers, texture, regions, count);
    record("copyBuffersToTexture",
           {texture, count, listOf(regions, count, [](const BufferTextureCopy &r) { return Arg(r.buffStride); })});
}
// Region lists record their count and the extent of their last region, which shows the whole list arrived.
void RecordingCommandBuffer::blitTexture(Texture *srcTexture, Texture *dstTexture, const TextureBlit *regions,
                                         uint32_t count, Filter filter) {
    const Extent last = count ? regions[count - 1].srcExtent : Extent{};
    record("blitTexture", {srcTexture, dstTexture, count, last.width, last.height, toNumber(filter)});
}
void RecordingCommandBuffer::copyTexture(Texture *srcTexture, Texture *dstTexture, const TextureCopy *regions,
                                         uint32_t count) {
    const Extent last = count ? regions[count - 1].extent : Extent{};
    record("copyTexture", {srcTexture, dstTexture, count, last.width, last.height});
}
void RecordingCommandBuffer::resolveTexture(Texture *srcTexture, Texture *dstTexture, const TextureCopy *regions,
                                            uint32_t count) {
    const Extent last = count ? regions[count - 1].extent : Extent{};
    record("resolveTexture", {srcTexture, dstTexture, count, last.width, last.height});
}
void RecordingCommandBuffer::execute(CommandBuffer *const *cmdBuffs, uint32_t count) {
    record("execute", {listOf(cmdBuffs, count, self), count});
}
void RecordingCommandBuffer::dispatch(const DispatchInfo &info) {
    record("dispatch", {info.groupCountX, info.groupCountY, info.groupCountZ, info.indirectBuffer});
}
void RecordingCommandBuffer::beginQuery(QueryPool *queryPool, uint32_t id) { record("beginQuery", {queryPool, id}); }
void RecordingCommandBuffer::endQuery(QueryPool *queryPool, uint32_t id) { record("endQuery", {queryPool, id}); }
void RecordingCommandBuffer::resetQueryPool(QueryPool *queryPool) { record("resetQueryPool", {queryPool}); }
void RecordingCommandBuffer::completeQueryPool(QueryPool *queryPool) { record("completeQueryPool", {queryPool}); }
void RecordingCommandBuffer::customCommand(CustomCommand &&cmd) {
    record("customCommand");
    if (cmd) cmd(this);
}
void RecordingCommandBuffer::pipelineBarrier(const GeneralBarrier *barrier, const BufferBarrier *const *bufferBarriers,
                                             const Buffer *const *buffers, uint32_t bufferBarrierCount,
                                             const TextureBarrier *const *textureBarriers,
                                             const Texture *const *textures, uint32_t textureBarrierCount) {
    record("pipelineBarrier",
           {barrier, listOf(bufferBarriers, bufferBarrierCount, self), listOf(buffers, bufferBarrierCount, self),
            listOf(textureBarriers, textureBarrierCount, self), listOf(textures, textureBarrierCount, self)});
}
void RecordingCommandBuffer::doInit(const CommandBufferInfo &info) { record("doInit", {info.queue}); }
void RecordingCommandBuffer::doDestroy() { record("doDestroy"); }

Args describe(const ShaderInfo &info) {
    return {info.name, listOf(info.stages, [](const ShaderStage &s) { return Arg(s.source); }),
            listOf(info.attributes, nameOf)};
}
Args describe(const InputAssemblerInfo &info) {
    return {listOf(info.attributes, nameOf), listOf(info.vertexBuffers, self), info.indexBuffer, info.indirectBuffer};
}
Args describe(const RenderPassInfo &info) { return {info.colorAttachments.size()}; }
Args describe(const FramebufferInfo &info) {
    return {info.renderPass, listOf(info.colorTextures, self), info.depthStencilTexture,
            info.depthStencilResolveTexture};
}
Args describe(const DescriptorSetInfo &info) { return {info.layout}; }
Args describe(const DescriptorSetLayoutInfo &info) {
    return {listOf(info.bindings, [](const DescriptorSetLayoutBinding &b) { return Arg(b.count); })};
}
Args describe(const PipelineLayoutInfo &info) { return {listOf(info.setLayouts, self)}; }
Args describe(const PipelineStateInfo &info) {
    return {info.shader, info.pipelineLayout, info.renderPass, listOf(info.inputState.attributes, nameOf)};
}

void RecordingDescriptorSet::bindBuffer(uint32_t binding, Buffer *buffer, uint32_t index, AccessFlagBit flags) {
    _log->add("DescriptorSet.bindBuffer", this, {binding, buffer, index, toNumber(flags)});
    DescriptorSet::bindBuffer(binding, buffer, index, flags);
}
void RecordingDescriptorSet::bindTexture(uint32_t binding, Texture *texture, uint32_t index, AccessFlagBit flags) {
    _log->add("DescriptorSet.bindTexture", this, {binding, texture, index, toNumber(flags)});
    DescriptorSet::bindTexture(binding, texture, index, flags);
}
void RecordingDescriptorSet::bindSampler(uint32_t binding, Sampler *sampler, uint32_t index) {
    _log->add("DescriptorSet.bindSampler", this, {binding, sampler, index});
    DescriptorSet::bindSampler(binding, sampler, index);
}

} // namespace ox::gfx::test
