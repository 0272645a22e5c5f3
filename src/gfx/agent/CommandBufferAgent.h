#pragma once

#include "gfx/agent/Agent.h"
#include "gfx/base/GFXCommandBuffer.h"
#include "gfx/base/GFXUsedObjects.h"

namespace ox::gfx {

// Records every command into a message queue of its own; the device agent's flushCommands ends
// the batch and the render thread replays it on the actor in one go.
class CommandBufferAgent final : public Agent<CommandBuffer> {
public:
    explicit CommandBufferAgent(CommandBuffer *actor);
    ~CommandBufferAgent() override;

    // The replay, run on the render thread (or at once when the device queue is immediate).
    static void flushCommands(uint32_t count, CommandBufferAgent *const *agents, bool multiThreaded);

    void begin(RenderPass *renderPass, uint32_t subpass, Framebuffer *frameBuffer) override;
    void end() override;
    void beginRenderPass(RenderPass *renderPass, Framebuffer *fbo, const Rect &renderArea, const Color *colors,
                         float depth, uint32_t stencil, CommandBuffer *const *secondaryCBs,
                         uint32_t secondaryCBCount) override;
    void endRenderPass() override;
    void insertMarker(const MarkerInfo &marker) override;
    void beginMarker(const MarkerInfo &marker) override;
    void endMarker() override;
    void execute(CommandBuffer *const *cmdBuffs, uint32_t count) override;
    void bindPipelineState(PipelineState *pso) override;
    void bindDescriptorSet(uint32_t set, DescriptorSet *descriptorSet, uint32_t dynamicOffsetCount,
                           const uint32_t *dynamicOffsets) override;
    void bindInputAssembler(InputAssembler *ia) override;
    void setViewport(const Viewport &vp) override;
    void setScissor(const Rect &rect) override;
    void setLineWidth(float width) override;
    void setDepthBias(float constant, float clamp, float slope) override;
    void setBlendConstants(const Color &constants) override;
    void setDepthBound(float minBounds, float maxBounds) override;
    void setStencilWriteMask(StencilFace face, uint32_t mask) override;
    void setStencilCompareMask(StencilFace face, uint32_t ref, uint32_t mask) override;
    void nextSubpass() override;
    void draw(const DrawInfo &info) override;
    void updateBuffer(Buffer *buff, const void *data, uint32_t size) override;
    void copyBuffersToTexture(const uint8_t *const *buffers, Texture *texture, const BufferTextureCopy *regions,
                              uint32_t count) override;
    void blitTexture(Texture *srcTexture, Texture *dstTexture, const TextureBlit *regions, uint32_t count,
                     Filter filter) override;
    void copyTexture(Texture *srcTexture, Texture *dstTexture, const TextureCopy *regions, uint32_t count) override;
    void resolveTexture(Texture *srcTexture, Texture *dstTexture, const TextureCopy *regions, uint32_t count) override;
    void dispatch(const DispatchInfo &info) override;
    void beginQuery(QueryPool *queryPool, uint32_t id) override;
    void endQuery(QueryPool *queryPool, uint32_t id) override;
    void resetQueryPool(QueryPool *queryPool) override;
    void completeQueryPool(QueryPool *queryPool) override;
    void customCommand(CustomCommand &&cmd) override;
    void pipelineBarrier(const GeneralBarrier *barrier, const BufferBarrier *const *bufferBarriers,
                         const Buffer *const *buffers, uint32_t bufferBarrierCount,
                         const TextureBarrier *const *textureBarriers, const Texture *const *textures,
                         uint32_t textureBarrierCount) override;

    uint32_t getNumDrawCalls() const override { return _actor->getNumDrawCalls(); }
    uint32_t getNumInstances() const override { return _actor->getNumInstances(); }
    uint32_t getNumTris() const override { return _actor->getNumTris(); }

    void initMessageQueue();
    void initAgent() { initMessageQueue(); }
    void destroyMessageQueue();
    void destroyAgent() { destroyMessageQueue(); }

    MessageQueue *getMessageQueue() const { return _messageQueue; }
    // The device agent's flush has queued the replay of what was recorded: whatever script does
    // to the objects the commands name from now on reaches the render thread after it.
    void recordingQueued() { _used.release(); }
    // For the device's default command buffer, which the actor device initialised itself.
    void setQueue(Queue *queue) { _queue = queue; }
    // The device agent clears the actor of its default command buffer, which the actor device
    // destroys itself, before deleting the agent.
    void clearActor() { _actor = nullptr; }

protected:
    void doInit(const CommandBufferInfo &info) override;
    void doDestroy() override;

private:
    // Commands wait in this agent's queue until a flush, while the destroy or deletion of an
    // object goes through the device queue at once: the commands' objects are held until then.
    bool recording() const { return _messageQueue && !_messageQueue->isImmediateMode(); }
    template <typename T> void hold(T *object) {
        if (recording()) _used.use(object);
    }

    MessageQueue *_messageQueue{nullptr};
    UsedObjects _used;
};

} // namespace ox::gfx
