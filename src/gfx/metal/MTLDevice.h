#pragma once

// The gfx device over the Metal layer: capabilities from the Metal device's feature set, three
// frames in flight with per-frame upload memory, and releases deferred until the device timeline
// has passed the work that may read what they free.

#include "layers/metal/DispatchSemaphore.h"
#include "layers/metal/Metal.h"
#include "layers/metal/QuartzCore.h"
#include "gfx/base/GFXDevice.h"
#include "gfx/metal/MTLStagingPool.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <memory>
#include <vector>

namespace ox::gfx {

class OXMTLTransferTarget;

class OXMTLSwapchain;
class OXMTLQueue;

class OXMTLDevice final : public Device {
public:
    static constexpr uint32_t FRAMES_IN_FLIGHT = 3;

    static OXMTLDevice *getInstance() { return _instance; }

    OXMTLDevice();
    ~OXMTLDevice() override;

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

    uint32_t currentFrameIndex() const { return _currentFrameIndex.load(std::memory_order_acquire); }
    uint32_t presentedFrameIndex() const { return _presentedFrameIndex; }
    // Frames counted from 0 since init: the one being recorded, and how many have completed on
    // the GPU (frames complete in order).
    uint64_t frameNumber() const { return _frameNumber; }
    uint64_t completedFrameCount() const { return _completedFrames.load(std::memory_order_acquire); }
    // Waits (at most 10 s, then logs) until count frames have completed.
    void waitForCompletedFrames(uint64_t count);
    mtl::Device *mtlDevice() const { return _mtlDevice.get(); }
    mtl::FeatureSet mtlFeatureSet() const { return _mtlFeatureSet; }
    uint32_t maxSamplerUnits() const { return _maxSamplerUnits; }
    uint32_t maxBufferBindingIndex() const { return _maxBufferBindingIndex; }
    bool isIndirectDrawSupported() const { return _indirectDrawSupported; }
    bool isSamplerCompareSupported() const { return _samplerCompareSupported; }
    OXMTLQueue *metalQueue() const;
    // Upload memory of the frame being recorded.
    OXMTLGPUStagingPool *stagingPool(uint32_t frameIndex) const {
        return frameIndex < FRAMES_IN_FLIGHT ? _stagingPools[frameIndex].get() : nullptr;
    }

    // Swapchains add themselves when initialised and leave when destroyed.
    void registerSwapchain(OXMTLSwapchain *swapchain);
    void unregisterSwapchain(OXMTLSwapchain *swapchain);
    const std::vector<OXMTLSwapchain *> &swapchains() const { return _swapchains; }
    // The device's uploads and read-backs are encoded on the primary command buffer, in order
    // with its commands; null before initialisation.
    OXMTLTransferTarget *transferTarget() const;

    void frameSync() override;
    void acquire(Swapchain *const *swapchains, uint32_t count) override;
    void present() override;
    // Runs on the layer's completion thread once frame i's GPU work is done.
    void onPresentCompleted(uint32_t frameIndex);
    void onMemoryWarning();
    // Runs the deferred releases whose submissions have completed; on the thread that records.
    void releaseCompleted();

    void copyBuffersToTexture(const uint8_t *const *buffers, Texture *dst, const BufferTextureCopy *regions,
                              uint32_t count) override;
    void copyTextureToBuffers(Texture *src, uint8_t *const *buffers, const BufferTextureCopy *regions,
                              uint32_t count) override;
    void getQueryPoolResults(QueryPool *queryPool) override;
    uint32_t getMaxSampleCount(Format format, TextureUsageBit usage, TextureFlagBit flags) const override;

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

protected:
    Sampler *createSampler(const SamplerInfo &info) override;
    bool doInit(const DeviceInfo &info) override;
    void doDestroy() override;

private:
    void initFormatFeatures(uint32_t family);
    std::vector<mtl::Ref<ca::MetalDrawable>> takeDrawables();
    // The queue, the occlusion query pool and the primary command buffer.
    bool createDefaultObjects();
    // Waits until every presented frame has completed.
    void waitForPresentedFrames();
    // Returns once the Metal layer finished every command buffer committed so far and let go
    // of it, with all it kept alive.
    void waitForCommittedWork();
    void frameCompleted(uint64_t frameNumber, uint32_t frameIndex);

    static OXMTLDevice *_instance;

    mtl::Ref<mtl::Device> _mtlDevice;
    mtl::FeatureSet _mtlFeatureSet{};
    uint32_t _maxSamplerUnits{0};
    uint32_t _maxBufferBindingIndex{0};
    bool _indirectDrawSupported{false};
    bool _samplerCompareSupported{false};
    std::array<std::unique_ptr<OXMTLGPUStagingPool>, FRAMES_IN_FLIGHT> _stagingPools;
    uint32_t _presentedFrameIndex{0};
    std::atomic<uint32_t> _currentFrameIndex{0};
    uint64_t _frameNumber{0};
    std::atomic<uint64_t> _completedFrames{0};
    std::mutex _completionMutex;
    std::condition_variable _completion;
    std::vector<OXMTLSwapchain *> _swapchains; // not owned
    // One slot per frame in flight: a present takes one, its completion gives it back, so frame
    // memory is recycled only after its present completed.
    mtl::DispatchSemaphore _frameFence{FRAMES_IN_FLIGHT};
};

} // namespace ox::gfx
