#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/RefCounted.h"
#include "gfx/base/GFXCommands.h"
#include "gfx/base/GFXInfos.h"
#include "gfx/base/GFXInputAssembler.h"
#include "gfx/base/GFXObject.h"
#include "gfx/base/GFXUsedObjects.h"

namespace ox::gfx {

using CustomCommand = std::function<void(void *)>;

// What a recording has bound when a command comes, as the layer checking the command sees it.
struct CommandContext {
    const InputAssembler *inputAssembler{nullptr};
};

// Records the commands of one or more frames for a queue. Every command is the backend's.
class CommandBuffer : public GFXObject, public RefCounted {
public:
    CommandBuffer();
    ~CommandBuffer() override;

    void initialize(const CommandBufferInfo &info);
    void destroy();

    // The commands (GFXCommands.h), in the order of the list.
    OX_GFX_COMMANDS(OX_GFX_PURE_COMMAND)

    virtual uint32_t getNumDrawCalls() const { return _numDrawCalls.load(std::memory_order_relaxed); }
    virtual uint32_t getNumInstances() const { return _numInstances.load(std::memory_order_relaxed); }
    virtual uint32_t getNumTris() const { return _numTris.load(std::memory_order_relaxed); }

    // Shorter forms used by the engine and script.
    void begin() { begin(nullptr, 0, nullptr); }
    void begin(RenderPass *renderPass) { begin(renderPass, 0, nullptr); }
    void begin(RenderPass *renderPass, uint32_t subpass) { begin(renderPass, subpass, nullptr); }
    // A colour list shorter than the render pass's colour attachments is padded with zero.
    void beginRenderPass(RenderPass *renderPass, Framebuffer *fbo, const Rect &renderArea,
                         const std::vector<Color> &colors, float depth, uint32_t stencil) {
        beginRenderPass(renderPass, fbo, renderArea, colors, depth, stencil, {});
    }
    void beginRenderPass(RenderPass *renderPass, Framebuffer *fbo, const Rect &renderArea,
                         const std::vector<Color> &colors, float depth, uint32_t stencil,
                         const CommandBufferList &secondaryCBs);
    void bindDescriptorSet(uint32_t set, DescriptorSet *descriptorSet) { bindDescriptorSet(set, descriptorSet, 0, nullptr); }
    void bindDescriptorSet(uint32_t set, DescriptorSet *descriptorSet, const std::vector<uint32_t> &dynamicOffsets) {
        bindDescriptorSet(set, descriptorSet, static_cast<uint32_t>(dynamicOffsets.size()), dynamicOffsets.data());
    }
    void draw(InputAssembler *ia) { draw(ia->getDrawInfo()); }
    void copyBuffersToTexture(const std::vector<const uint8_t *> &buffers, Texture *texture,
                              const std::vector<BufferTextureCopy> &regions) {
        copyBuffersToTexture(buffers.data(), texture, regions.data(), static_cast<uint32_t>(regions.size()));
    }
    void blitTexture(Texture *srcTexture, Texture *dstTexture, const std::vector<TextureBlit> &regions, Filter filter) {
        blitTexture(srcTexture, dstTexture, regions.data(), static_cast<uint32_t>(regions.size()), filter);
    }
    void copyTexture(Texture *srcTexture, Texture *dstTexture, const std::vector<TextureCopy> &regions) {
        copyTexture(srcTexture, dstTexture, regions.data(), static_cast<uint32_t>(regions.size()));
    }
    void resolveTexture(Texture *srcTexture, Texture *dstTexture, const std::vector<TextureCopy> &regions) {
        resolveTexture(srcTexture, dstTexture, regions.data(), static_cast<uint32_t>(regions.size()));
    }
    void execute(const CommandBufferList &cmdBuffs) { execute(cmdBuffs.data(), static_cast<uint32_t>(cmdBuffs.size())); }
    void pipelineBarrier(const GeneralBarrier *barrier) { pipelineBarrier(barrier, nullptr, nullptr, 0, nullptr, nullptr, 0); }
    // Each barrier pairs with the resource at its index; unpaired entries are left out (logged).
    void pipelineBarrier(const GeneralBarrier *barrier, const std::vector<BufferBarrier *> &bufferBarriers,
                         const std::vector<Buffer *> &buffers, const std::vector<TextureBarrier *> &textureBarriers,
                         const std::vector<Texture *> &textures);

    Queue *getQueue() const { return _queue; }
    CommandBufferType getType() const { return _type; }

    // Whether the commands run after they were recorded (on a GPU), so that what they name must
    // outlive the recording, or had run when they returned.
    bool runsAfterRecording() const { return _runRecord != nullptr; }
    // What the backend refuses of each command (the first answer false), asked by whichever
    // layer is given the command first: the backend itself when it is used straight, else the
    // layer in front of it (the device agent), which then sends on only what was admitted. The
    // one asked reports a refusal, once. An answer reads its arguments and `bound` (as the asking
    // layer sees them) and what the backend fixed when it was made, nothing it changes as it
    // records, so the layer in front may ask on its own thread while the backend replays. What
    // only the backend knows when it runs a command (whether its objects got storage or could be
    // built, what its recording has drawn so far) it checks as it runs it.
#define OX_GFX_ADMITS(name, label, queueing, ...)                                                                     \
    virtual bool admits(const CommandContext & /*bound*/, cmd::name OX_GFX_THEN_CHECKEDS(__VA_ARGS__)) const {        \
        return true;                                                                                                   \
    }
    OX_GFX_COMMANDS(OX_GFX_ADMITS)
#undef OX_GFX_ADMITS
    // Whether any answer above can be false: a layer in front asks only then.
    bool checksCommands() const { return _checksCommands; }

    // For the layer in front (the device agent), which holds what the commands it recorded name
    // and has asked admits() of each: gives them (`replay`) with this buffer taking no holds of
    // its own and trusting them, then keeps `ran` until they have run (ended at once when they
    // ran as they were given).
    template <typename Replay> void replayHeldInFront(RunSignal ran, Replay &&replay) {
        _heldInFront = true;
        replay();
        _heldInFront = false;
        if (_runRecord) _runRecord->keep(std::move(ran));
    }

protected:
    virtual void doInit(const CommandBufferInfo &info) = 0;
    virtual void doDestroy() = 0;

    Queue *_queue{nullptr};
    CommandBufferType _type{CommandBufferType::PRIMARY};
    // Written by the backend on the render thread, read on the main thread.
    std::atomic<uint32_t> _numDrawCalls{0};
    std::atomic<uint32_t> _numInstances{0};
    std::atomic<uint32_t> _numTris{0};
    // The record this buffer lets go of once the commands it was given have run; set by a
    // backend whose commands run after they were recorded.
    UsedObjects *_runRecord{nullptr};
    // The commands being given are held, and were admitted, by the layer in front.
    bool _heldInFront{false};
    // Set by a backend that refuses commands (admits()).
    bool _checksCommands{false};
};

} // namespace ox::gfx
