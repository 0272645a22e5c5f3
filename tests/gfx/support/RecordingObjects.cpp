#include "gfx/support/RecordingObjects.h"

#include "base/Log.h"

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

bool RecordingCommandBuffer::admitsNamed(const char *name, const CommandContext &bound) const {
    _lastBoundAsked = bound.inputAssembler;
    OX_WARN_FAIL_IF(_refused.count(name) != 0, false, "Refused %s", name);
    return true;
}

namespace {

// A value argument as the Args it records: numbers and enumerations as numbers, objects and
// barriers by address, records by their fields.
template <typename T>
    requires std::is_arithmetic_v<T> || std::is_pointer_v<T>
void describe(Args &out, T value) {
    out.emplace_back(value);
}
template <typename T>
    requires std::is_enum_v<T>
void describe(Args &out, T value) {
    out.emplace_back(toNumber(value));
}
void describe(Args &out, const Rect &r) { out.insert(out.end(), {r.x, r.y, r.width, r.height}); }
void describe(Args &out, const Viewport &v) {
    out.insert(out.end(), {v.left, v.top, v.width, v.height, v.minDepth, v.maxDepth});
}
void describe(Args &out, const Color &c) { out.push_back(color(c)); }
void describe(Args &out, const MarkerInfo &m) { out.insert(out.end(), {m.name, color(m.color)}); }
void describe(Args &out, const DrawInfo &d) {
    out.insert(out.end(), {d.vertexCount, d.firstVertex, d.indexCount, d.firstIndex, d.vertexOffset, d.instanceCount,
                           d.firstInstance});
}
void describe(Args &out, const DispatchInfo &d) {
    out.insert(out.end(), {d.groupCountX, d.groupCountY, d.groupCountZ, d.indirectBuffer});
}
void describe(Args & /*out*/, const CustomCommand & /*cmd*/) {}

// A list entry as one text: numbers and addresses as they are, regions by their extent (the last
// one shows the whole list arrived), upload regions by their row length.
template <typename T>
    requires std::is_arithmetic_v<T> || std::is_pointer_v<T>
Arg item(T value) {
    return Arg(value);
}
Arg item(const Color &c) { return color(c); }
Arg extent(const Extent &e) {
    return std::to_string(e.width) + "x" + std::to_string(e.height) + "x" + std::to_string(e.depth);
}
Arg item(const TextureBlit &region) { return extent(region.srcExtent); }
Arg item(const TextureCopy &region) { return extent(region.extent); }
Arg item(const BufferTextureCopy &region) { return Arg(region.buffStride); }
const auto anItem = [](const auto &entry) { return item(entry); };

size_t colorAttachmentCount(const RenderPass *pass) { return pass ? pass->getColorAttachments().size() : 0; }

} // namespace

#define OX_RECORD(kind, type, name, ...) OX_RECORD_##kind(name, __VA_ARGS__)
#define OX_RECORD_OBJECT(name, ...) args.emplace_back(name);
#define OX_RECORD_OWNED(name, ...) args.emplace_back(name);
#define OX_RECORD_OBJECTS(name, count) args.push_back(listOf(name, count, anItem));
#define OX_RECORD_RECORD(name, ...) describe(args, name);
#define OX_RECORD_ARRAY(name, count) args.push_back(listOf(name, count, anItem));
#define OX_RECORD_CLEAR_COLORS(name, pass) args.push_back(listOf(name, colorAttachmentCount(pass), anItem));
#define OX_RECORD_BYTES(name, ...)
#define OX_RECORD_LAYERS(name, ...)
#define OX_RECORD_VALUE(name, ...) describe(args, name);
#define OX_RECORD_COMMAND(name, label, queueing, ...)                                                                  \
    void RecordingCommandBuffer::name(OX_GFX_PARAMS(__VA_ARGS__)) {                                                    \
        Args args;                                                                                                     \
        OX_GFX_EACH(OX_RECORD, OX_GFX_NOTHING, __VA_ARGS__)                                                            \
        extend(cmd::name{}, args OX_GFX_THEN_FORWARDS(__VA_ARGS__));                                                   \
        record(#name, std::move(args));                                                                                \
    }
OX_GFX_COMMANDS(OX_RECORD_COMMAND)

void RecordingCommandBuffer::extend(cmd::updateBuffer, Args &args, Buffer *buff, const void *data, uint32_t size) {
    const auto *bytes = static_cast<const uint8_t *>(data);
    _lastUpdatePayload = data;
    _bufferUpdates[buff].assign(bytes, bytes + size);
    if (size) args.insert(args.end(), {bytes[0], bytes[size - 1]});
}
std::vector<uint8_t> RecordingCommandBuffer::updatedBytes(const Buffer *buffer) const {
    auto found = _bufferUpdates.find(buffer);
    return found == _bufferUpdates.end() ? std::vector<uint8_t>{} : found->second;
}
void RecordingCommandBuffer::extend(cmd::copyBuffersToTexture, Args & /*args*/, const uint8_t *const *buffers,
                                    Texture *texture, const BufferTextureCopy *regions, uint32_t count) {
    _uploads = uploadedBytes(buffers, texture, regions, count);
}
void RecordingCommandBuffer::extend(cmd::customCommand, Args & /*args*/, CustomCommand &&cmd) {
    if (cmd) cmd(this);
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
