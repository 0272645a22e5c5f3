#include "gfx/support/RecordingDevice.h"

#include <cstring>

#include "gfx/support/RecordingObjects.h"

namespace ox::gfx::test {

std::vector<std::vector<uint8_t>> uploadedBytes(const uint8_t *const *buffers, const Texture *texture,
                                                const BufferTextureCopy *regions, uint32_t count) {
    std::vector<std::vector<uint8_t>> out;
    uint32_t next = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const Extent &e = regions[i].texExtent;
        const uint32_t size = formatSize(texture->getFormat(), e.width, e.height, e.depth);
        for (uint32_t layer = 0; layer < regions[i].texSubres.layerCount; ++layer, ++next) {
            out.emplace_back(buffers[next], buffers[next] + size);
        }
    }
    return out;
}

RecordingDevice::RecordingDevice() = default;

RecordingDevice::~RecordingDevice() = default;

bool RecordingDevice::doInit(const DeviceInfo & /*info*/) {
    _log->add("Device.doInit", this);
    if (_failInit) return false;
    if (_initWithoutQueue) return true;
    _queue = createQueue(QueueInfo{});
    _queryPool = createQueryPool(QueryPoolInfo{});
    _cmdBuff = createCommandBuffer(CommandBufferInfo{_queue, CommandBufferType::PRIMARY});
    return true;
}

void RecordingDevice::doDestroy() {
    _log->add("Device.doDestroy", this);
    destroyDefaultObjects();
}

void RecordingDevice::frameSync() { _log->add("Device.frameSync", this); }

void RecordingDevice::acquire(Swapchain *const *swapchains, uint32_t count) {
    _log->add("Device.acquire", this, {count ? swapchains[0] : nullptr, count});
}

void RecordingDevice::closeGate() {
    std::lock_guard<std::mutex> lock(_gateMutex);
    _gateOpen = false;
}

void RecordingDevice::openGate() {
    {
        std::lock_guard<std::mutex> lock(_gateMutex);
        _gateOpen = true;
    }
    _gateCv.notify_all();
}

void RecordingDevice::present() {
    std::unique_lock<std::mutex> lock(_gateMutex);
    _gateCv.wait(lock, [this] { return _gateOpen; });
    lock.unlock();
    _log->add("Device.present", this);
}

void RecordingDevice::flushCommands(CommandBuffer *const * /*cmdBuffs*/, uint32_t count) {
    _log->add("Device.flushCommands", this, {count});
}

void RecordingDevice::copyBuffersToTexture(const uint8_t *const *buffers, Texture *dst,
                                           const BufferTextureCopy *regions, uint32_t count) {
    _uploads = uploadedBytes(buffers, dst, regions, count);
    _uploadRegions.assign(regions, regions + count);
    for (uint32_t i = 0; i < count && i < _uploads.size(); ++i) _allUploads.push_back({dst, regions[i], _uploads[i]});
    Args args{count};
    for (uint32_t i = 0; i < count; ++i) {
        args.push_back(regions[i].texSubres.baseArrayLayer);
        args.push_back(regions[i].texExtent.depth);
    }
    _log->add("Device.copyBuffersToTexture", dst, std::move(args));
}

void RecordingDevice::copyTextureToBuffers(Texture *src, uint8_t *const *buffers, const BufferTextureCopy *regions,
                                           uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const Extent &e = regions[i].texExtent;
        std::memset(buffers[i], _readbackByte, formatSize(src->getFormat(), e.width, e.height, e.depth));
    }
    _log->add("Device.copyTextureToBuffers", src, {count});
}

void RecordingDevice::setQueryResult(uint32_t id, uint64_t value) {
    std::lock_guard<std::mutex> lock(_queryMutex);
    _queryResults[id] = value;
}

void RecordingDevice::getQueryPoolResults(QueryPool *queryPool) {
    auto *pool = static_cast<RecordingQueryPool *>(queryPool);
    std::lock_guard<std::mutex> lock(_queryMutex);
    for (const auto &[id, value] : _queryResults) pool->store(id, value);
    _log->add("Device.getQueryPoolResults", queryPool);
}

void RecordingDevice::enableAutoBarrier(bool enable) {
    Device::enableAutoBarrier(enable);
    _log->add("Device.enableAutoBarrier", this, {enable});
}

void RecordingDevice::makeCurrent(bool bound) { _log->add("Device.makeCurrent", this, {bound}); }

CommandBuffer *RecordingDevice::createCommandBuffer(const CommandBufferInfo & /*info*/, bool hasAgent) {
    _log->add("Device.createCommandBuffer", this, {hasAgent});
    return new RecordingCommandBuffer(_log);
}

Queue *RecordingDevice::createQueue() { return new RecordingQueue(_log); }
QueryPool *RecordingDevice::createQueryPool() { return new RecordingQueryPool(_log); }
Swapchain *RecordingDevice::createSwapchain() { return new RecordingSwapchain(_log); }
Buffer *RecordingDevice::createBuffer() { return new RecordingBuffer(_log); }
Texture *RecordingDevice::createTexture() { return offer(ObjectType::TEXTURE, new RecordingTexture(_log)); }
DescriptorSet *RecordingDevice::createDescriptorSet() { return new RecordingDescriptorSet(_log); }

#define OX_RECORDING_FACTORY(Base, Type)                                                              \
    Base *RecordingDevice::create##Base() {                                                           \
        return offer(ObjectType::Type, new RecordingHooks<Base, Base##Info>(_log, #Base));             \
    }
OX_RECORDING_FACTORY(Shader, SHADER)
OX_RECORDING_FACTORY(InputAssembler, INPUT_ASSEMBLER)
OX_RECORDING_FACTORY(RenderPass, RENDER_PASS)
OX_RECORDING_FACTORY(Framebuffer, FRAMEBUFFER)
OX_RECORDING_FACTORY(DescriptorSetLayout, DESCRIPTOR_SET_LAYOUT)
OX_RECORDING_FACTORY(PipelineLayout, PIPELINE_LAYOUT)
OX_RECORDING_FACTORY(PipelineState, PIPELINE_STATE)
#undef OX_RECORDING_FACTORY

} // namespace ox::gfx::test
