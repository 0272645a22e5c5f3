#pragma once

#include "base/Log.h"
#include "layers/metal/MetalTesting.h"
#include "layers/metal/internal/DeviceVk.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>

namespace mtl::internal {

class BufferVk;
class TextureVk;
class SamplerVk;
class ComputePipelineVk;
class CommandQueueVk;
struct BindingLayout;

// Memory handed out by a command buffer's upload ring.
struct UploadSlice {
    VkBuffer buffer{VK_NULL_HANDLE};
    VkDeviceSize offset{0};
    uint8_t *mapped{nullptr};
};

// What a draw or dispatch binds at one Metal slot: a buffer or bytes, a texture, a sampler.
struct BoundBuffer {
    VkBuffer buffer{VK_NULL_HANDLE};
    VkDeviceSize offset{0};
    VkDeviceSize range{0};
};
struct StageBindings {
    std::array<BoundBuffer, 31> buffers{};
    std::array<TextureVk *, 128> textures{};
    std::array<SamplerVk *, 16> samplers{};
};

// Raised once the layer is done with a command buffer: its handlers ran and are gone, what it
// kept alive is released, and the completion thread let go of it. Shared, so that it outlives
// the command buffer when the completion thread held the last reference.
class CompletionSignal {
public:
    void raise() {
        std::lock_guard lock(_mutex);
        _raised = true;
        _changed.notify_all(); // under the lock: a waiter may let the signal go at once
    }
    void wait() {
        std::unique_lock lock(_mutex);
        _changed.wait(lock, [this] { return _raised; });
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    bool _raised{false};
};

// The recording context of one Metal command buffer: its Vulkan command buffer, the barriers
// between commands, the objects it keeps alive until completion, its upload ring and its log.
class CommandBufferVk final : public CommandBuffer {
public:
    CommandBufferVk(DeviceVk *device, CommandQueueVk *queue);
    ~CommandBufferVk() override;

    Device *device() const override;
    CommandQueue *commandQueue() const override;
    void enqueue() override;
    void commit() override;
    void addCompletedHandler(CommandBufferHandler handler) override;
    void waitUntilCompleted() override;
    CommandBufferStatus status() const override { return _status.load(); }
    CommandBufferError error() const override { return _error.load(); }
    uint64_t serial() const override { return _serial.load(std::memory_order_acquire); }
    Ref<BlitCommandEncoder> blitCommandEncoder() override;
    Ref<ComputeCommandEncoder> computeCommandEncoder() override;
    Ref<RenderCommandEncoder> renderCommandEncoderWithDescriptor(const RenderPassDescriptor &descriptor) override;
    Ref<ParallelRenderCommandEncoder> parallelRenderCommandEncoderWithDescriptor(
        const RenderPassDescriptor &descriptor) override;
    void presentDrawable(ca::MetalDrawable *drawable) override;

    // Recording, for the encoders.
    VkCommandBuffer vk() const { return _slot.commandBuffer; }
    // Orders the next command after everything recorded or submitted before it. Conservative on
    // purpose: every command waits for all earlier work, which is always correct.
    void barrier();
    void refuseForeign(const char *call) const;
    void retain(Object *object);
    // Holds an object a command names, or refuses it with a line naming the call when another
    // device made it: its Vulkan handles mean nothing to this device's commands, and the
    // driver's behaviour with them is undefined.
    template <typename T>
    bool use(T *object, const char *call) {
        if (object && object->device() != device()) {
            refuseForeign(call);
            return false;
        }
        retain(object);
        return true;
    }
    bool upload(const void *bytes, VkDeviceSize size, VkDeviceSize alignment, UploadSlice *out);
    void log(const char *encoder, const char *call, std::initializer_list<uint64_t> args);
    std::vector<testing::LoggedCommand> loggedCommands() const;
    void encoderEnded(CommandEncoder *encoder);
    // Writes the bound resources of a dispatch or draw; false (logged) when one is missing.
    // Fragment bindings read `fragment`; all others read `stage`. Recorded into `cmd` (this
    // command buffer's, or a secondary one of a parallel render encoder).
    bool bindResources(VkCommandBuffer cmd, VkPipelineBindPoint point, const BindingLayout &layout,
                       const StageBindings &stage, const StageBindings *fragment = nullptr);
    // A secondary command buffer for a parallel render encoder's sub-encoder, kept until completion.
    VkCommandBuffer secondaryCommandBuffer();
    // An occlusion query of this command buffer's own pools, reset and ready to begin; false
    // (logged) when none can be had. The pools go when the command buffer completes.
    bool allocateQuery(VkQueryPool *pool, uint32_t *query);
    // A view of one attachment for a render pass; destroyed when the command buffer completes.
    VkImageView attachmentView(TextureVk *texture, NSUInteger level, NSUInteger slice, NSUInteger layers);

    // Submission and completion, for the queue, the device and the completion thread.
    bool recordingOpen() const { return _status.load() <= CommandBufferStatus::Enqueued; }
    void markEnqueued() { _status = CommandBufferStatus::Enqueued; }
    void markScheduled(bool submitted, uint64_t serial);
    // Runs the completed handlers and releases what the command buffer kept; waiters wake when
    // its completion signal is raised (by the completion thread, after letting it go).
    void complete(bool ok);
    std::shared_ptr<CompletionSignal> completionSignal() const { return _completionSignal; }
    bool finishRecording();
    // Window drawables: what the submission waits for and signals, commands recorded last, and
    // what runs right after the submission (the present).
    const SubmitSemaphores &semaphores() const { return _semaphores; }
    void addWaitSemaphore(VkSemaphore semaphore) { _semaphores.waits.push_back(semaphore); }
    void addSignalSemaphore(VkSemaphore semaphore) { _semaphores.signals.push_back(semaphore); }
    void addFinalCommands(std::function<void(VkCommandBuffer)> record) { _finalCommands.push_back(std::move(record)); }
    void addAfterSubmit(std::function<void(bool submitted)> action) { _afterSubmit.push_back(std::move(action)); }
    void afterSubmit(bool submitted) {
        for (auto &action : _afterSubmit) action(submitted);
        _afterSubmit.clear();
    }

private:
    bool beginEncoder(CommandEncoder *encoder);
    void destroyQueryPools();

    Ref<DeviceVk> _device;
    Ref<CommandQueueVk> _queue;
    CommandSlot _slot;
    std::atomic<CommandBufferStatus> _status{CommandBufferStatus::NotEnqueued};
    std::atomic<CommandBufferError> _error{CommandBufferError::None};
    std::atomic<uint64_t> _serial{0};
    CommandEncoder *_openEncoder{nullptr};
    std::vector<Ref<Object>> _retained;
    std::vector<UploadChunk *> _chunks;
    std::vector<VkImageView> _views;
    std::vector<CommandSlot> _secondaries;
    std::vector<VkQueryPool> _queryPools;
    uint32_t _queriesInLastPool{0};
    SubmitSemaphores _semaphores;
    std::vector<std::function<void(VkCommandBuffer)>> _finalCommands;
    std::vector<std::function<void(bool)>> _afterSubmit;
    // Sub-encoders of a parallel render encoder record from several threads at once.
    std::mutex _recordMutex;
    bool _logging{false};
    std::vector<testing::LoggedCommand> _log;

    mutable std::mutex _mutex; // guards the handlers and the log
    std::vector<CommandBufferHandler> _handlers;
    std::shared_ptr<CompletionSignal> _completionSignal{std::make_shared<CompletionSignal>()};
};

// Keeps Metal's rule that command buffers run in the order they were enqueued, whatever the
// order of their commits.
class CommandQueueVk final : public CommandQueue {
public:
    explicit CommandQueueVk(DeviceVk *device) : _device(device) {}
    Device *device() const override { return _device.get(); }
    Ref<CommandBuffer> commandBuffer() override;

    void enqueue(CommandBufferVk *commandBuffer);
    void commit(CommandBufferVk *commandBuffer);

private:
    Ref<DeviceVk> _device;
    std::mutex _mutex;
    std::deque<std::pair<Ref<CommandBufferVk>, bool>> _order; // enqueued, and whether committed
};

// Per-stage binding setters shared by the encoders (index checks, logging, keeping objects alive).
void bindStageBuffer(CommandBufferVk &cb, StageBindings &stage, const char *kind, const char *call, Buffer *buffer,
                     NSUInteger offset, NSUInteger index);
void bindStageBytes(CommandBufferVk &cb, StageBindings &stage, const char *kind, const char *call, const void *bytes,
                    NSUInteger length, NSUInteger index);
void bindStageTexture(CommandBufferVk &cb, StageBindings &stage, const char *kind, const char *call, Texture *texture,
                      NSUInteger index);
void bindStageSampler(CommandBufferVk &cb, StageBindings &stage, const char *kind, const char *call,
                      SamplerState *sampler, NSUInteger index);

// Shared by the encoders: the command buffer they record into and the end of encoding.
template <typename Base>
class EncoderVk : public Base {
public:
    EncoderVk(CommandBufferVk *commandBuffer, const char *kind) : _cb(commandBuffer), _kind(kind) {}
    ~EncoderVk() override {
        if (!_ended) _cb->encoderEnded(this);
    }
    // Encoders that record more on ending (the render encoder) call this last.
    void endEncoding() override {
        if (_ended) return;
        _ended = true;
        _cb->log(_kind, "endEncoding", {});
        _cb->encoderEnded(this);
    }

protected:
    // Commands after endEncoding are dropped, as recording into a finished encoder is an error.
    bool open(const char *call) {
        if (_ended || abandoned()) OX_LOGE("Metal layer: %s after endEncoding", call);
        return !_ended && !abandoned();
    }
    // A sub-encoder its parallel encoder left out records nothing more.
    virtual bool abandoned() const { return false; }
    Ref<CommandBufferVk> _cb;
    const char *_kind;
    bool _ended{false};
};

} // namespace mtl::internal
