#pragma once

#include "layers/metal/Metal.h"
#include "layers/metal/internal/MemoryAllocator.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace mtl::internal {

class CommandBufferVk;

// A command pool with its one command buffer, recycled once the GPU is past its submission.
struct CommandSlot {
    VkCommandPool pool{VK_NULL_HANDLE};
    VkCommandBuffer commandBuffer{VK_NULL_HANDLE};
    std::vector<VkDescriptorPool> descriptorPools; // made when a pipeline needs pooled sets
    bool secondary{false};                         // records inside another's render pass
};

// Host-visible memory for bytes that encoders copy at call time (setBytes, staging).
struct UploadChunk {
    VkBuffer buffer{VK_NULL_HANDLE};
    Allocation memory;
    VkDeviceSize capacity{0}; // the buffer's size; the allocation may be larger
    VkDeviceSize used{0};
};

// Binary semaphores a submission waits for (acquired swapchain images) and signals (presents).
struct SubmitSemaphores {
    std::vector<VkSemaphore> waits;
    std::vector<VkSemaphore> signals;
};

// Work the completion thread waits for, in submission order.
struct CompletionQueue {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::pair<uint64_t, Ref<CommandBufferVk>>> pending;
    bool busy{false}; // a command buffer taken off `pending` is still being finished
    bool stop{false};
};

class DeviceVk final : public Device {
public:
    static Ref<DeviceVk> create();
    ~DeviceVk() override;

    // Device
    const std::string &name() const override { return _name; }
    bool supportsFeatureSet(FeatureSet featureSet) const override;
    bool supportsFamily(GPUFamily family) const override;
    bool supportsTextureSampleCount(NSUInteger sampleCount) const override;
    bool supportsBCTextureCompression() const override { return _features.textureCompressionBC; }
    PixelFormatCapabilities pixelFormatCapabilities(PixelFormat format) const override;
    Size maxThreadsPerThreadgroup() const override;
    NSUInteger maxBufferLength() const override { return _maxBufferLength; }
    uint64_t submittedSerial() const override { return _submittedSerial.load(std::memory_order_acquire); }
    uint64_t completedSerial() const override { return _completedSerial.load(std::memory_order_acquire); }
    Ref<CommandQueue> newCommandQueue() override;
    Ref<Buffer> newBuffer(NSUInteger length, ResourceOptions options) override;
    Ref<Texture> newTexture(const TextureDescriptor &descriptor) override;
    Ref<SamplerState> newSamplerState(const SamplerDescriptor &descriptor) override;
    Ref<Library> newLibraryWithSource(const std::string &source, const CompileOptions &options, Error *error) override;
    Ref<ComputePipelineState> newComputePipelineStateWithFunction(Function *function, Error *error) override;
    Ref<RenderPipelineState> newRenderPipelineStateWithDescriptor(const RenderPipelineDescriptor &descriptor,
                                                                  Error *error) override;
    Ref<DepthStencilState> newDepthStencilStateWithDescriptor(const DepthStencilDescriptor &descriptor) override;

    // What the other objects of the layer share.
    VkDevice vkDevice() const { return _device; }
    VkPhysicalDevice vkPhysicalDevice() const { return _physicalDevice; }
    const VkPhysicalDeviceLimits &limits() const { return _properties.limits; }
    uint32_t maxPushDescriptors() const { return _maxPushDescriptors; }
    PFN_vkCmdPushDescriptorSetKHR cmdPushDescriptorSet() const { return _cmdPushDescriptorSet; }
    MemoryAllocator &allocator() { return *_allocator; }
    bool formatSupports(VkFormat format, VkFormatFeatureFlags features) const;
    bool mirrorClampToEdge() const { return _mirrorClampToEdge; }
    bool hostQueryReset() const { return _hostQueryReset; }
    bool samplerAnisotropy() const { return _features.samplerAnisotropy; }
    const VkPhysicalDeviceFeatures &features() const { return _features; }

    CommandSlot acquireCommandSlot(bool secondary = false);
    void recycleCommandSlot(CommandSlot slot);
    VkDescriptorSet allocateDescriptorSet(CommandSlot &slot, VkDescriptorSetLayout layout);
    UploadChunk *acquireUploadChunk(VkDeviceSize minimumSize);
    void recycleUploadChunks(std::vector<UploadChunk *> &chunks);

    // Submits a finished command buffer; its completion is reported on the completion thread.
    void submit(CommandBufferVk *commandBuffer);
    VkInstance vkInstance() const { return _instance; }
    VkQueue vkQueue() const { return _queue; }
    uint32_t queueFamily() const { return _queueFamily; }
    bool swapchainsSupported() const { return _swapchains; }
    // Waits for all queued work; takes the submission lock, as the queue must not be in use.
    void waitIdle() {
        std::lock_guard lock(_submitMutex);
        vkDeviceWaitIdle(_device);
    }
    bool onCompletionThread() const { return std::this_thread::get_id() == _completionThreadId; }

    // Records work into a command buffer of its own, submits it and waits for it. Serialised,
    // so the one staging buffer it hands out is the caller's until it returns.
    bool runNow(const std::function<void(VkCommandBuffer, VkBuffer staging)> &record, VkDeviceSize stagingSize,
                const std::function<void(uint8_t *staging)> &beforeSubmit,
                const std::function<void(const uint8_t *staging)> &afterCompletion);

private:
    DeviceVk() = default;
    bool init();
    // The steps of init, in order; each says why it failed.
    bool createInstance();
    void readDeviceProperties();
    bool createLogicalDevice();
    bool startSubmission();
    void completionLoop(std::shared_ptr<CompletionQueue> queue);
    // Submits one command buffer that signals the timeline at `serial`; _submitMutex is held.
    bool queueSubmitLocked(VkCommandBuffer commandBuffer, uint64_t serial, const SubmitSemaphores *extra);
    bool ensureStaging(VkDeviceSize size);
    // Takes the next timeline serial; _submitMutex is held.
    uint64_t nextSerialLocked();
    void serialCompleted(uint64_t serial);

    VkInstance _instance{VK_NULL_HANDLE};
    VkDebugUtilsMessengerEXT _messenger{VK_NULL_HANDLE};
    VkPhysicalDevice _physicalDevice{VK_NULL_HANDLE};
    VkDevice _device{VK_NULL_HANDLE};
    VkQueue _queue{VK_NULL_HANDLE};
    uint32_t _queueFamily{0};
    VkPhysicalDeviceProperties _properties{};
    VkPhysicalDeviceFeatures _features{};
    uint32_t _maxPushDescriptors{0};
    NSUInteger _maxBufferLength{0};
    bool _mirrorClampToEdge{false};
    bool _hostQueryReset{false};
    bool _swapchains{false};
    PFN_vkCmdPushDescriptorSetKHR _cmdPushDescriptorSet{nullptr};
    std::string _name;
    std::unique_ptr<MemoryAllocator> _allocator;

    std::mutex _submitMutex;
    VkSemaphore _timeline{VK_NULL_HANDLE};
    uint64_t _lastSerial{0};
    std::atomic<uint64_t> _submittedSerial{0};
    std::atomic<uint64_t> _completedSerial{0};

    std::shared_ptr<CompletionQueue> _completion;
    std::thread _completionThread;
    std::thread::id _completionThreadId;

    std::mutex _recycleMutex;
    std::vector<CommandSlot> _freeSlots;
    std::vector<UploadChunk *> _freeChunks;

    std::mutex _runNowMutex;
    VkBuffer _staging{VK_NULL_HANDLE};
    Allocation _stagingMemory;
    VkDeviceSize _stagingSize{0};
};

// Makes every earlier write visible to all later commands, and to the host when asked.
void recordFullBarrier(VkCommandBuffer commandBuffer, bool toHost);

// Failure injection shared by the device, library and pipeline factories.
bool failureInjected(uint32_t point);
bool commandLogEnabled();
bool pooledDescriptorsForced();

} // namespace mtl::internal
