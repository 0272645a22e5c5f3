#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/RefCounted.h"
#include "gfx/base/GFXBarrier.h"
#include "gfx/base/GFXBuffer.h"
#include "gfx/base/GFXCommandBuffer.h"
#include "gfx/base/GFXDescriptorSet.h"
#include "gfx/base/GFXDescriptorSetLayout.h"
#include "gfx/base/GFXDeviceCalls.h"
#include "gfx/base/GFXFramebuffer.h"
#include "gfx/base/GFXInfos.h"
#include "gfx/base/GFXInputAssembler.h"
#include "gfx/base/GFXPipelineLayout.h"
#include "gfx/base/GFXPipelineState.h"
#include "gfx/base/GFXQueryPool.h"
#include "gfx/base/GFXQueue.h"
#include "gfx/base/GFXRenderPass.h"
#include "gfx/base/GFXSampler.h"
#include "gfx/base/GFXShader.h"
#include "gfx/base/GFXSwapchain.h"
#include "gfx/base/GFXTexture.h"

// The objects every device makes beside command buffers, each through its create<Type>(); a
// device declares its factories with OX_GFX_FACTORY_OVERRIDES, and the short forms that take an
// info stay visible beside them.
#define OX_GFX_DEVICE_OBJECTS(X)                                                                                       \
    X(Queue) X(QueryPool) X(Swapchain) X(Buffer) X(Texture) X(Shader) X(InputAssembler) X(RenderPass) X(Framebuffer)   \
    X(DescriptorSet) X(DescriptorSetLayout) X(PipelineLayout) X(PipelineState)
#define OX_GFX_FACTORY_OVERRIDE(Type)                                                                                  \
    using Device::create##Type;                                                                                        \
    Type *create##Type() override;
#define OX_GFX_FACTORY_OVERRIDES                                                                                       \
    using Device::createCommandBuffer;                                                                                 \
    CommandBuffer *createCommandBuffer(const CommandBufferInfo &info, bool hasAgent) override;                         \
    OX_GFX_DEVICE_OBJECTS(OX_GFX_FACTORY_OVERRIDE)

namespace ox::gfx {

// The process-wide graphics device: capabilities, the factories of every gfx object and the caches
// that share samplers and barriers. Backends implement the abstract operations.
class Device : public RefCounted {
public:
    // While a device is being brought up on another thread, every other thread waits here until
    // it is ready (see DeviceBringUp.h).
    static Device *getInstance() { return bringUpPending.load(std::memory_order_acquire) ? instanceWhenUp() : instance; }
    // While set, the engine runs the device it creates behind a render-thread agent.
    static bool isSupportDetachDeviceThread;

    ~Device() override;

    bool initialize(const DeviceInfo &info);
    void destroy();

    // Run first thing in destroy(), while the device can still destroy objects, so that caches of
    // gfx objects kept outside the device let theirs go. A listener registered twice runs once.
    using DestroyListener = void (*)();
    static void addDestroyListener(DestroyListener listener);

    // The frame calls (GFXDeviceCalls.h): flushCommands does nothing here, for a device that runs
    // commands as they are recorded.
    OX_GFX_DEVICE_FRAME_CALLS(OX_GFX_DEVICE_CALL)

    virtual MemoryStatus &getMemoryStatus() { return _memoryStatus; }
    virtual uint32_t getNumDrawCalls() const { return _numDrawCalls.load(std::memory_order_relaxed); }
    virtual uint32_t getNumInstances() const { return _numInstances.load(std::memory_order_relaxed); }
    virtual uint32_t getNumTris() const { return _numTris.load(std::memory_order_relaxed); }
    // Shared objects: the same info gives the same object until destroy(); callers never free them.
    virtual Sampler *getSampler(const SamplerInfo &info);
    virtual GeneralBarrier *getGeneralBarrier(const GeneralBarrierInfo &info);
    virtual TextureBarrier *getTextureBarrier(const TextureBarrierInfo &info);
    virtual BufferBarrier *getBufferBarrier(const BufferBarrierInfo &info);
    // The transfer calls (GFXDeviceCalls.h): enableAutoBarrier here only sets the option.
    OX_GFX_DEVICE_TRANSFER_CALLS(OX_GFX_DEVICE_CALL)
    virtual uint32_t getMaxSampleCount(Format /*format*/, TextureUsageBit /*usage*/, TextureFlagBit /*flags*/) const {
        return 1;
    }

protected:
    virtual bool doInit(const DeviceInfo &info) = 0;
    virtual void doDestroy() = 0;
    // Destroys and frees the default queue, query pool and command buffer; for the doDestroy of a
    // backend whose doInit made them.
    void destroyDefaultObjects();

public:
    // Factories: each returns a new object of the backend's class, not yet initialised.
    virtual CommandBuffer *createCommandBuffer(const CommandBufferInfo &info, bool hasAgent) = 0;
#define OX_GFX_PURE_FACTORY(Type) virtual Type *create##Type() = 0;
    OX_GFX_DEVICE_OBJECTS(OX_GFX_PURE_FACTORY)
#undef OX_GFX_PURE_FACTORY

protected:
    // Cache misses make plain base objects; null when allocation fails.
    virtual Sampler *createSampler(const SamplerInfo &info);
    virtual GeneralBarrier *createGeneralBarrier(const GeneralBarrierInfo &info);
    virtual TextureBarrier *createTextureBarrier(const TextureBarrierInfo &info);
    virtual BufferBarrier *createBufferBarrier(const BufferBarrierInfo &info);

public:
    // Called when the render thread starts and stops.
    virtual void makeCurrent(bool /*bound*/) {}

    // Make and initialise in one step.
    CommandBuffer *createCommandBuffer(const CommandBufferInfo &info) { return made(createCommandBuffer(info, false), info); }
    Queue *createQueue(const QueueInfo &info) { return made(createQueue(), info); }
    QueryPool *createQueryPool(const QueryPoolInfo &info) { return made(createQueryPool(), info); }
    Swapchain *createSwapchain(const SwapchainInfo &info);
    Buffer *createBuffer(const BufferInfo &info) { return made(createBuffer(), info); }
    Buffer *createBuffer(const BufferViewInfo &info) { return made(createBuffer(), info); }
    Texture *createTexture(const TextureInfo &info) { return made(createTexture(), info); }
    Texture *createTexture(const TextureViewInfo &info) { return made(createTexture(), info); }
    Shader *createShader(const ShaderInfo &info) { return made(createShader(), info); }
    InputAssembler *createInputAssembler(const InputAssemblerInfo &info) { return made(createInputAssembler(), info); }
    RenderPass *createRenderPass(const RenderPassInfo &info) { return made(createRenderPass(), info); }
    Framebuffer *createFramebuffer(const FramebufferInfo &info) { return made(createFramebuffer(), info); }
    DescriptorSet *createDescriptorSet(const DescriptorSetInfo &info) { return made(createDescriptorSet(), info); }
    DescriptorSetLayout *createDescriptorSetLayout(const DescriptorSetLayoutInfo &info) {
        return made(createDescriptorSetLayout(), info);
    }
    PipelineLayout *createPipelineLayout(const PipelineLayoutInfo &info) { return made(createPipelineLayout(), info); }
    PipelineState *createPipelineState(const PipelineStateInfo &info) { return made(createPipelineState(), info); }

    bool hasFeature(Feature feature) const;
    FormatFeatureBit getFormatFeatures(Format format) const;
    const BindingMappingInfo &bindingMappingInfo() const { return _bindingMappingInfo; }
    const DeviceCaps &getCapabilities() const { return _caps; }
    // The largest buffer, in bytes, that the backend can make with that memory usage: buffers are
    // refused larger sizes where they are made or resized.
    uint32_t getMaxBufferSize(MemoryUsageBit memUsage) const {
        return hasFlag(memUsage, MemoryUsageBit::HOST) ? _maxHostBufferSize : _maxDeviceBufferSize;
    }
    const DeviceOptions &getOptions() const { return _options; }
    API getGfxAPI() const { return _api; }
    const std::string &getDeviceName() const { return _deviceName; }
    const std::string &getRenderer() const { return _renderer; }
    const std::string &getVendor() const { return _vendor; }
    const std::string &getVersion() const { return _version; }
    Queue *getQueue() const { return _queue; }
    QueryPool *getQueryPool() const { return _queryPool; }
    CommandBuffer *getCommandBuffer() const { return _cmdBuff; }
    const std::vector<Swapchain *> &getSwapchains() const { return _swapchains; }
    // Takes a swapchain out of the list before its owner deletes it.
    void forgetSwapchain(Swapchain *swapchain);

protected:
    // The render-thread agent mirrors its backend device's fields.
    friend class DeviceAgent;

    Device();

    template <typename T, typename Info>
    static T *made(T *object, const Info &info) {
        if (object) object->initialize(info);
        return object;
    }

    static Device *instance;

private:
    friend class DeviceBringUpGate;
    static Device *instanceWhenUp();
    static std::atomic<bool> bringUpPending;

protected:

    API _api{API::UNKNOWN};
    std::string _deviceName;
    std::string _renderer;
    std::string _vendor;
    std::string _version;
    DeviceCaps _caps;
    // Set by backends from the device's own limits; a host-visible buffer may cost a backend more
    // than its size (a copy per frame in flight).
    uint32_t _maxDeviceBufferSize{UINT32_MAX};
    uint32_t _maxHostBufferSize{UINT32_MAX};
    BindingMappingInfo _bindingMappingInfo;
    DeviceOptions _options;
    std::array<bool, FEATURE_COUNT> _features{};
    std::array<FormatFeatureBit, FORMAT_COUNT> _formatFeatures{};
    Queue *_queue{nullptr};          // one reference held after initialize()
    QueryPool *_queryPool{nullptr};
    CommandBuffer *_cmdBuff{nullptr}; // one reference held after initialize()
    // Written by the backend on the render thread, read on the main thread.
    std::atomic<uint32_t> _numDrawCalls{0};
    std::atomic<uint32_t> _numInstances{0};
    std::atomic<uint32_t> _numTris{0};
    MemoryStatus _memoryStatus;

    std::unordered_map<SamplerInfo, Sampler *, Hasher<SamplerInfo>> _samplers;
    std::unordered_map<GeneralBarrierInfo, GeneralBarrier *, Hasher<GeneralBarrierInfo>> _generalBarriers;
    std::unordered_map<TextureBarrierInfo, TextureBarrier *, Hasher<TextureBarrierInfo>> _textureBarriers;
    std::unordered_map<BufferBarrierInfo, BufferBarrier *, Hasher<BufferBarrierInfo>> _bufferBarriers;
    std::vector<Swapchain *> _swapchains; // non-owning, in creation order
};

} // namespace ox::gfx
