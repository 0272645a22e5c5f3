#pragma once

// A gfx device for tests whose objects record every backend call made on them, in one journal
// shared by the device and all its objects. Later subsystems (render-thread agents, renderers)
// check against it which backend calls arrived, in which order and with which arguments.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "renderer/gfx-base/GFXDevice.h"

namespace ox::gfx::test {

struct CallRecord {
    std::string name;              // "<Kind>.<operation>", e.g. "Buffer.update"
    const void *object{nullptr};   // the object the call was made on
    std::vector<uint64_t> args;    // the scalar arguments worth checking, in order
};

// Thread-safe: agents replay calls on a render thread.
class CallLog {
public:
    void add(std::string name, const void *object, std::vector<uint64_t> args = {});
    std::vector<CallRecord> records() const;
    std::vector<std::string> names() const;
    // Names of the calls made on one object.
    std::vector<std::string> namesFor(const void *object) const;
    size_t count(std::string_view name) const;
    void clear();

private:
    mutable std::mutex _mutex;
    std::vector<CallRecord> _records;
};

class RecordingDevice final : public Device {
public:
    RecordingDevice();
    ~RecordingDevice() override;

    CallLog &log() { return _log; }
    // Capabilities and features a test wants the device to report.
    DeviceCaps &caps() { return _caps; }
    void setFeature(Feature feature, bool enabled) { _features[toNumber(feature)] = enabled; }
    // copyTextureToBuffers fills every region's destination with this byte (and records the call).
    void setReadbackByte(uint8_t value) { _readbackByte = value; }
    // Makes doInit fail, as a backend without a usable GPU would.
    void setFailInit(bool fail) { _failInit = fail; }
    // Results getQueryPoolResults stores into a pool.
    void setQueryResult(uint32_t id, uint64_t value) { _queryResults.emplace_back(id, value); }

    using Device::createBuffer;
    using Device::createCommandBuffer;
    using Device::createDescriptorSet;
    using Device::createDescriptorSetLayout;
    using Device::createFramebuffer;
    using Device::createInputAssembler;
    using Device::createPipelineLayout;
    using Device::createPipelineState;
    using Device::createQueryPool;
    using Device::createQueue;
    using Device::createRenderPass;
    using Device::createShader;
    using Device::createSwapchain;
    using Device::createTexture;

    void frameSync() override;
    void acquire(Swapchain *const *swapchains, uint32_t count) override;
    void present() override;
    void flushCommands(CommandBuffer *const *cmdBuffs, uint32_t count) override;
    void copyBuffersToTexture(const uint8_t *const *buffers, Texture *dst, const BufferTextureCopy *regions,
                              uint32_t count) override;
    void copyTextureToBuffers(Texture *src, uint8_t *const *buffers, const BufferTextureCopy *regions,
                              uint32_t count) override;
    void getQueryPoolResults(QueryPool *queryPool) override;
    void enableAutoBarrier(bool enable) override;

    CommandBuffer *createCommandBuffer(const CommandBufferInfo &info, bool hasAgent) override;
    Queue *createQueue() override;
    QueryPool *createQueryPool() override;
    Swapchain *createSwapchain() override;
    Buffer *createBuffer() override;
    Texture *createTexture() override;
    Shader *createShader() override;
    InputAssembler *createInputAssembler() override;
    RenderPass *createRenderPass() override;
    Framebuffer *createFramebuffer() override;
    DescriptorSet *createDescriptorSet() override;
    DescriptorSetLayout *createDescriptorSetLayout() override;
    PipelineLayout *createPipelineLayout() override;
    PipelineState *createPipelineState() override;

    void makeCurrent(bool bound) override;

protected:
    bool doInit(const DeviceInfo &info) override;
    void doDestroy() override;

private:
    CallLog _log;
    uint8_t _readbackByte{0};
    bool _failInit{false};
    std::vector<std::pair<uint32_t, uint64_t>> _queryResults;
};

} // namespace ox::gfx::test
