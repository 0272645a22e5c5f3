#pragma once

// The objects of RecordingDevice. Each appends "<Kind>.<operation>" to the device's journal for
// every backend hook called on it. Arguments that are other gfx objects are recorded by address, so
// a test behind an agent sees whether the actor received actors.

#include <map>
#include <memory>
#include <set>
#include <string>

#include "gfx/base/GFXDevice.h"
#include "gfx/support/RecordingDevice.h"

namespace ox::gfx::test {

using SharedLog = std::shared_ptr<CallLog>;

class RecordingBuffer final : public Buffer {
public:
    explicit RecordingBuffer(SharedLog log) : _log(std::move(log)) {}
    ~RecordingBuffer() override;
    using Buffer::update;
    void update(const void *data, uint32_t size) override;
    // The bytes of the last update.
    const std::vector<uint8_t> &lastUpdate() const { return _lastUpdate; }

protected:
    void doInit(const BufferInfo &info) override;
    void doInit(const BufferViewInfo &info) override;
    void doResize(uint32_t size, uint32_t count) override;
    void doDestroy() override;

private:
    SharedLog _log;
    std::vector<uint8_t> _lastUpdate;
};

class RecordingTexture final : public Texture {
public:
    explicit RecordingTexture(SharedLog log) : _log(std::move(log)) {}
    ~RecordingTexture() override;

protected:
    void doInit(const TextureInfo &info) override;
    void doInit(const TextureViewInfo &info) override;
    void doDestroy() override;
    void doResize(uint32_t width, uint32_t height, uint32_t size) override;
    void doInit(const SwapchainTextureInfo &info) override;

private:
    SharedLog _log;
};

// Makes an "RGBA8" colour and a "DEPTH_STENCIL" image of the requested size; each resize and
// surface creation raises the generation.
class RecordingSwapchain final : public Swapchain {
public:
    explicit RecordingSwapchain(SharedLog log) : _log(std::move(log)) {}

protected:
    void doInit(const SwapchainInfo &info) override;
    void doDestroy() override;
    void doResize(uint32_t width, uint32_t height, SurfaceTransform transform) override;
    void doDestroySurface() override;
    void doCreateSurface(void *windowHandle) override;

private:
    SharedLog _log;
};

class RecordingQueue final : public Queue {
public:
    explicit RecordingQueue(SharedLog log) : _log(std::move(log)) {}
    using Queue::submit;
    void submit(CommandBuffer *const *cmdBuffs, uint32_t count) override;

protected:
    void doInit(const QueueInfo &info) override;
    void doDestroy() override;

private:
    SharedLog _log;
};

class RecordingQueryPool final : public QueryPool {
public:
    explicit RecordingQueryPool(SharedLog log) : _log(std::move(log)) {}
    void store(uint32_t id, uint64_t value);

protected:
    void doInit(const QueryPoolInfo &info) override;
    void doDestroy() override;

private:
    SharedLog _log;
};

// Records each command with its arguments as their kinds describe them (objects by address,
// lists as one text, values by their fields), plus what a few commands carry beyond that.
// Refuses the commands it is told to (the layer in front asks it).
class RecordingCommandBuffer final : public CommandBuffer {
public:
    explicit RecordingCommandBuffer(SharedLog log) : _log(std::move(log)) { _checksCommands = true; }

    OX_GFX_COMMAND_OVERRIDES

    // Commands by name that admits() refuses from now on, each with the line "Refused <name>".
    void refuse(std::set<std::string> names) { _refused = std::move(names); }
#define OX_RECORDING_ADMITS(name, label, queueing, ...)                                                                \
    bool admits(const CommandContext &bound, cmd::name OX_GFX_THEN_CHECKEDS(__VA_ARGS__)) const override {            \
        return admitsNamed(#name, bound);                                                                              \
    }
    OX_GFX_COMMANDS(OX_RECORDING_ADMITS)
#undef OX_RECORDING_ADMITS
    // The input assembler the last command asked about was recorded with.
    const InputAssembler *lastBoundAsked() const { return _lastBoundAsked; }

    // Where the payload of the last updateBuffer was (it may be freed by now).
    const void *lastUpdatePayload() const { return _lastUpdatePayload; }
    // The bytes the last updateBuffer of that buffer carried, empty when none did.
    std::vector<uint8_t> updatedBytes(const Buffer *buffer) const;
    // What the last copyBuffersToTexture received, one block of bytes per layer.
    const std::vector<std::vector<uint8_t>> &uploads() const { return _uploads; }

protected:
    void doInit(const CommandBufferInfo &info) override;
    void doDestroy() override;

private:
    void record(const char *name, Args args = {});
    bool admitsNamed(const char *name, const CommandContext &bound) const;
    // What a command carries beyond its arguments' description; most carry nothing more.
    template <typename Command, typename... Arguments> void extend(Command, Args &, Arguments &&...) {}
    // The first and last byte show the payload arrived whole.
    void extend(cmd::updateBuffer, Args &args, Buffer *buff, const void *data, uint32_t size);
    void extend(cmd::copyBuffersToTexture, Args &args, const uint8_t *const *buffers, Texture *texture,
                const BufferTextureCopy *regions, uint32_t count);
    // The callable runs, as a backend that ran it would.
    void extend(cmd::customCommand, Args &args, CustomCommand &&cmd);

    const void *_lastUpdatePayload{nullptr};
    std::set<std::string> _refused;
    mutable const InputAssembler *_lastBoundAsked{nullptr};
    std::map<const Buffer *, std::vector<uint8_t>> _bufferUpdates;
    SharedLog _log;
    std::vector<std::vector<uint8_t>> _uploads;
};

// What each pipeline and binding object's doInit records of its info.
Args describe(const ShaderInfo &info);
Args describe(const InputAssemblerInfo &info);
Args describe(const RenderPassInfo &info);
Args describe(const FramebufferInfo &info);
Args describe(const DescriptorSetInfo &info);
Args describe(const DescriptorSetLayoutInfo &info);
Args describe(const PipelineLayoutInfo &info);
Args describe(const PipelineStateInfo &info);

// The pipeline and binding objects record their two hooks (and the set its updates and binds).
template <typename Base, typename Info>
class RecordingHooks : public Base {
public:
    RecordingHooks(SharedLog log, const char *kind) : _log(std::move(log)), _kind(kind) {}

protected:
    void doInit(const Info &info) override { _log->add(_kind + ".doInit", this, describe(info)); }
    void doDestroy() override { _log->add(_kind + ".doDestroy", this); }

    SharedLog _log;
    std::string _kind;
};

class RecordingDescriptorSet final : public RecordingHooks<DescriptorSet, DescriptorSetInfo> {
public:
    explicit RecordingDescriptorSet(SharedLog log) : RecordingHooks(std::move(log), "DescriptorSet") {}
    using DescriptorSet::bindBuffer;
    using DescriptorSet::bindTexture;
    // As a backend does once it has rebuilt the set.
    void update() override {
        _log->add("DescriptorSet.update", this);
        applyEntries();
    }
    void forceUpdate() override { _log->add("DescriptorSet.forceUpdate", this); }
    void bindBuffer(uint32_t binding, Buffer *buffer, uint32_t index, AccessFlagBit flags) override;
    void bindTexture(uint32_t binding, Texture *texture, uint32_t index, AccessFlagBit flags) override;
    void bindSampler(uint32_t binding, Sampler *sampler, uint32_t index) override;
    // A backend clears the dirty mark when it rebuilds; tests do it through this.
    void clearDirty() { applyEntries(); }
};

} // namespace ox::gfx::test
