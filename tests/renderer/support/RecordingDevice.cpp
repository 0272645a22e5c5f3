#include "renderer/support/RecordingDevice.h"

#include <algorithm>
#include <cstring>

#include "renderer/support/RecordingObjects.h"

namespace ox::gfx::test {

void CallLog::add(std::string name, const void *object, std::vector<uint64_t> args) {
    std::lock_guard<std::mutex> lock(_mutex);
    _records.push_back({std::move(name), object, std::move(args)});
}

std::vector<CallRecord> CallLog::records() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _records;
}

std::vector<std::string> CallLog::names() const {
    std::lock_guard<std::mutex> lock(_mutex);
    std::vector<std::string> out;
    for (const CallRecord &r : _records) out.push_back(r.name);
    return out;
}

std::vector<std::string> CallLog::namesFor(const void *object) const {
    std::lock_guard<std::mutex> lock(_mutex);
    std::vector<std::string> out;
    for (const CallRecord &r : _records) {
        if (r.object == object) out.push_back(r.name);
    }
    return out;
}

size_t CallLog::count(std::string_view name) const {
    std::lock_guard<std::mutex> lock(_mutex);
    return std::count_if(_records.begin(), _records.end(), [name](const CallRecord &r) { return r.name == name; });
}

void CallLog::clear() {
    std::lock_guard<std::mutex> lock(_mutex);
    _records.clear();
}

RecordingDevice::RecordingDevice() = default;

RecordingDevice::~RecordingDevice() = default;

bool RecordingDevice::doInit(const DeviceInfo & /*info*/) {
    _log.add("Device.doInit", this);
    if (_failInit) return false;
    _queue = createQueue(QueueInfo{});
    _queryPool = createQueryPool(QueryPoolInfo{});
    _cmdBuff = createCommandBuffer(CommandBufferInfo{_queue, CommandBufferType::PRIMARY});
    return true;
}

void RecordingDevice::doDestroy() {
    _log.add("Device.doDestroy", this);
    if (_cmdBuff) _cmdBuff->destroy();
    gfx::release(_cmdBuff);
    _cmdBuff = nullptr;
    if (_queryPool) _queryPool->destroy();
    delete _queryPool;
    _queryPool = nullptr;
    if (_queue) _queue->destroy();
    gfx::release(_queue);
    _queue = nullptr;
}

void RecordingDevice::frameSync() { _log.add("Device.frameSync", this); }

void RecordingDevice::acquire(Swapchain *const * /*swapchains*/, uint32_t count) {
    _log.add("Device.acquire", this, {count});
}

void RecordingDevice::present() { _log.add("Device.present", this); }

void RecordingDevice::flushCommands(CommandBuffer *const * /*cmdBuffs*/, uint32_t count) {
    _log.add("Device.flushCommands", this, {count});
}

void RecordingDevice::copyBuffersToTexture(const uint8_t *const * /*buffers*/, Texture *dst,
                                           const BufferTextureCopy *regions, uint32_t count) {
    std::vector<uint64_t> args{count};
    for (uint32_t i = 0; i < count; ++i) {
        args.push_back(regions[i].texSubres.baseArrayLayer);
        args.push_back(regions[i].texExtent.depth);
    }
    _log.add("Device.copyBuffersToTexture", dst, std::move(args));
}

void RecordingDevice::copyTextureToBuffers(Texture *src, uint8_t *const *buffers, const BufferTextureCopy *regions,
                                           uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const Extent &e = regions[i].texExtent;
        std::memset(buffers[i], _readbackByte, formatSize(src->getFormat(), e.width, e.height, e.depth));
    }
    _log.add("Device.copyTextureToBuffers", src, {count});
}

void RecordingDevice::getQueryPoolResults(QueryPool *queryPool) {
    auto *pool = static_cast<RecordingQueryPool *>(queryPool);
    for (const auto &[id, value] : _queryResults) pool->store(id, value);
    _log.add("Device.getQueryPoolResults", queryPool);
}

void RecordingDevice::enableAutoBarrier(bool enable) {
    Device::enableAutoBarrier(enable);
    _log.add("Device.enableAutoBarrier", this, {enable ? 1U : 0U});
}

void RecordingDevice::makeCurrent(bool bound) { _log.add("Device.makeCurrent", this, {bound ? 1U : 0U}); }

CommandBuffer *RecordingDevice::createCommandBuffer(const CommandBufferInfo & /*info*/, bool hasAgent) {
    _log.add("Device.createCommandBuffer", this, {hasAgent ? 1U : 0U});
    return new RecordingCommandBuffer(_log);
}

Queue *RecordingDevice::createQueue() { return new RecordingQueue(_log); }
QueryPool *RecordingDevice::createQueryPool() { return new RecordingQueryPool(_log); }
Swapchain *RecordingDevice::createSwapchain() { return new RecordingSwapchain(_log); }
Buffer *RecordingDevice::createBuffer() { return new RecordingBuffer(_log); }
Texture *RecordingDevice::createTexture() { return new RecordingTexture(_log); }
DescriptorSet *RecordingDevice::createDescriptorSet() { return new RecordingDescriptorSet(_log); }

#define OX_RECORDING_FACTORY(Base)                                                                    \
    Base *RecordingDevice::create##Base() {                                                           \
        return new RecordingHooks<Base, Base##Info>(_log, #Base);                                     \
    }
OX_RECORDING_FACTORY(Shader)
OX_RECORDING_FACTORY(InputAssembler)
OX_RECORDING_FACTORY(RenderPass)
OX_RECORDING_FACTORY(Framebuffer)
OX_RECORDING_FACTORY(DescriptorSetLayout)
OX_RECORDING_FACTORY(PipelineLayout)
OX_RECORDING_FACTORY(PipelineState)
#undef OX_RECORDING_FACTORY

} // namespace ox::gfx::test
