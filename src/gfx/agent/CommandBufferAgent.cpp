#include "gfx/agent/CommandBufferAgent.h"

#include <cstdlib>
#include <cstring>

#include "base/Log.h"
#include "gfx/agent/BufferAgent.h"
#include "gfx/agent/BufferTextureCopy.h"
#include "gfx/agent/DeviceAgent.h"
#include "gfx/agent/internal/Labels.h"
#include "gfx/base/GFXRenderPass.h"

namespace ox::gfx {

CommandBufferAgent::CommandBufferAgent(CommandBuffer *actor) : Agent<CommandBuffer>(actor) {
    _typedID = actor->getTypedID();
}

CommandBufferAgent::~CommandBufferAgent() {
    destroyMessageQueue();
    if (_actor) {
        enqueueOrRun<labels::CommandBufferDestruct>(deviceMessageQueue(), [actor = _actor] { delete actor; });
        _actor = nullptr;
    }
}

void CommandBufferAgent::initMessageQueue() {
    DeviceAgent *device = DeviceAgent::getInstance();
    device->_commandBufferAgents.insert(this);
    _messageQueue = new MessageQueue();
    if (device->isMultithreaded()) {
        _messageQueue->setImmediateMode(false);
    }
}

void CommandBufferAgent::destroyMessageQueue() {
    // The render thread may still be replaying this queue inside an earlier flush message.
    if (MessageQueue *queue = deviceMessageQueue()) {
        queue->kickAndWait();
    }
    delete _messageQueue;
    _messageQueue = nullptr;
    _used.release(); // what was recorded since the last flush never runs
    if (DeviceAgent *device = DeviceAgent::getInstance()) {
        device->_commandBufferAgents.erase(this);
    }
}

void CommandBufferAgent::doInit(const CommandBufferInfo &info) {
    // A second start would drop the recording queue of the first.
    if (_messageQueue) {
        OX_LOGE("Command buffer %u is initialised already: destroy it before initialising it again", getObjectID());
        return;
    }
    initMessageQueue();
    CommandBufferInfo actorInfo;
    actorInfo.queue = actorOf(info.queue);
    actorInfo.type = info.type;
    queueCall<labels::CommandBufferInit>(deviceMessageQueue(), _actor, actorInfo);
}

void CommandBufferAgent::doDestroy() {
    destroyMessageQueue();
    queueCall<labels::CommandBufferDestroy>(deviceMessageQueue(), _actor);
}

void CommandBufferAgent::flushCommands(uint32_t count, CommandBufferAgent *const *agents, bool /*multiThreaded*/) {
    // Buffers flushed together replay one after another, never interleaved.
    for (uint32_t i = 0; i < count; ++i) {
        agents[i]->_messageQueue->flushMessages();
    }
}

void CommandBufferAgent::begin(RenderPass *renderPass, uint32_t subpass, Framebuffer *frameBuffer) {
    hold(renderPass);
    if (recording()) _used.useFramebuffer(frameBuffer);
    queueCall<labels::CommandBufferBegin>(_messageQueue, _actor, actorOf(renderPass), subpass, actorOf(frameBuffer));
}

void CommandBufferAgent::end() {
    queueCall<labels::CommandBufferEnd>(_messageQueue, _actor);
}

void CommandBufferAgent::beginRenderPass(RenderPass *renderPass, Framebuffer *fbo, const Rect &renderArea,
                                         const Color *colors, float depth, uint32_t stencil,
                                         CommandBuffer *const *secondaryCBs, uint32_t secondaryCBCount) {
    // One clear colour per colour attachment; no list at all clears to zero.
    const auto colorCount = renderPass ? static_cast<uint32_t>(renderPass->getColorAttachments().size()) : 0U;
    auto colorsCopy =
        QueueArray<Color>::make(_messageQueue, colorCount, [colors](uint32_t i) { return colors ? colors[i] : Color{}; });
    auto secondaries = actorsToQueue(_messageQueue, secondaryCBs, secondaryCBCount);
    if (!allMade(colorsCopy, secondaries)) {
        return;
    }
    hold(renderPass);
    if (recording()) _used.useFramebuffer(fbo);
    for (uint32_t i = 0; i < secondaryCBCount && secondaryCBs; ++i) hold(secondaryCBs[i]);
    enqueueOrRun<labels::CommandBufferBeginRenderPass>(
        _messageQueue,
        [actor = _actor, rp = actorOf(renderPass), fb = actorOf(fbo), renderArea, colorsCopy = std::move(colorsCopy),
         depth, stencil, secondaries = std::move(secondaries), secondaryCBCount] {
            actor->beginRenderPass(rp, fb, renderArea, colorsCopy.data(), depth, stencil, secondaries.data(),
                                   secondaryCBCount);
        });
}

void CommandBufferAgent::endRenderPass() {
    queueCall<labels::CommandBufferEndRenderPass>(_messageQueue, _actor);
}

void CommandBufferAgent::insertMarker(const MarkerInfo &marker) {
    queueCall<labels::CommandBufferInsertMarker>(_messageQueue, _actor, marker);
}

void CommandBufferAgent::beginMarker(const MarkerInfo &marker) {
    queueCall<labels::CommandBufferBeginMarker>(_messageQueue, _actor, marker);
}

void CommandBufferAgent::endMarker() {
    queueCall<labels::CommandBufferEndMarker>(_messageQueue, _actor);
}

void CommandBufferAgent::execute(CommandBuffer *const *cmdBuffs, uint32_t count) {
    if (count == 0) {
        return;
    }
    auto actors = actorsToQueue(_messageQueue, cmdBuffs, count);
    if (!allMade(actors)) {
        return;
    }
    for (uint32_t i = 0; i < count; ++i) hold(cmdBuffs[i]);
    enqueueOrRun<labels::CommandBufferExecute>(
        _messageQueue, [actor = _actor, actors = std::move(actors), count] { actor->execute(actors.data(), count); });
}

void CommandBufferAgent::bindPipelineState(PipelineState *pso) {
    hold(pso);
    queueCall<labels::CommandBufferBindPipelineState>(_messageQueue, _actor, actorOf(pso));
}

void CommandBufferAgent::bindDescriptorSet(uint32_t set, DescriptorSet *descriptorSet, uint32_t dynamicOffsetCount,
                                           const uint32_t *dynamicOffsets) {
    auto offsets = copyToQueue(_messageQueue, dynamicOffsets, dynamicOffsetCount);
    if (!allMade(offsets)) {
        return;
    }
    if (recording()) _used.useDescriptorSet(descriptorSet);
    enqueueOrRun<labels::CommandBufferBindDescriptorSet>(
        _messageQueue,
        [actor = _actor, set, ds = actorOf(descriptorSet), dynamicOffsetCount, offsets = std::move(offsets)] {
            actor->bindDescriptorSet(set, ds, dynamicOffsetCount, offsets.data());
        });
}

void CommandBufferAgent::bindInputAssembler(InputAssembler *ia) {
    if (recording()) _used.useInputAssembler(ia);
    queueCall<labels::CommandBufferBindInputAssembler>(_messageQueue, _actor, actorOf(ia));
}

void CommandBufferAgent::setViewport(const Viewport &vp) {
    queueCall<labels::CommandBufferSetViewport>(_messageQueue, _actor, vp);
}

void CommandBufferAgent::setScissor(const Rect &rect) {
    queueCall<labels::CommandBufferSetScissor>(_messageQueue, _actor, rect);
}

void CommandBufferAgent::setLineWidth(float width) {
    queueCall<labels::CommandBufferSetLineWidth>(_messageQueue, _actor, width);
}

void CommandBufferAgent::setDepthBias(float constant, float clamp, float slope) {
    queueCall<labels::CommandBufferSetDepthBias>(_messageQueue, _actor, constant, clamp, slope);
}

void CommandBufferAgent::setBlendConstants(const Color &constants) {
    queueCall<labels::CommandBufferSetBlendConstants>(_messageQueue, _actor, constants);
}

void CommandBufferAgent::setDepthBound(float minBounds, float maxBounds) {
    queueCall<labels::CommandBufferSetDepthBound>(_messageQueue, _actor, minBounds, maxBounds);
}

void CommandBufferAgent::setStencilWriteMask(StencilFace face, uint32_t mask) {
    queueCall<labels::CommandBufferSetStencilWriteMask>(_messageQueue, _actor, face, mask);
}

void CommandBufferAgent::setStencilCompareMask(StencilFace face, uint32_t ref, uint32_t mask) {
    queueCall<labels::CommandBufferSetStencilCompareMask>(_messageQueue, _actor, face, ref, mask);
}

void CommandBufferAgent::nextSubpass() {
    queueCall<labels::CommandBufferNextSubpass>(_messageQueue, _actor);
}

void CommandBufferAgent::draw(const DrawInfo &info) {
    queueCall<labels::CommandBufferDraw>(_messageQueue, _actor, info);
}

void CommandBufferAgent::updateBuffer(Buffer *buff, const void *data, uint32_t size) {
    auto *bufferAgent = static_cast<BufferAgent *>(buff);
    uint8_t *payload = nullptr;
    bool needsFree = false;
    BufferAgent::getActorBuffer(bufferAgent, _messageQueue, size, &payload, &needsFree);
    if (!payload) {
        OX_LOGE("Buffer update of %u bytes does not fit buffer %u (%u bytes)", size, buff->getObjectID(),
                buff->getSize());
        return;
    }
    std::memcpy(payload, data, size);
    hold(buff);
    enqueueOrRun<labels::CommandBufferUpdateBuffer>(
        _messageQueue, [actor = _actor, buffer = bufferAgent->getActor(), payload, size, needsFree] {
            actor->updateBuffer(buffer, payload, size);
            if (needsFree) {
                std::free(payload);
            }
        });
}

void CommandBufferAgent::copyBuffersToTexture(const uint8_t *const *buffers, Texture *texture,
                                              const BufferTextureCopy *regions, uint32_t count) {
    hold(texture);
    doBufferTextureCopy(buffers, texture, regions, count, _messageQueue, _actor);
}

void CommandBufferAgent::blitTexture(Texture *srcTexture, Texture *dstTexture, const TextureBlit *regions,
                                     uint32_t count, Filter filter) {
    auto copies = copyToQueue(_messageQueue, regions, count);
    if (!allMade(copies)) {
        return;
    }
    hold(srcTexture);
    hold(dstTexture);
    enqueueOrRun<labels::CommandBufferBlitTexture>(
        _messageQueue,
        [actor = _actor, src = actorOf(srcTexture), dst = actorOf(dstTexture), copies = std::move(copies), count,
         filter] { actor->blitTexture(src, dst, copies.data(), count, filter); });
}

void CommandBufferAgent::copyTexture(Texture *srcTexture, Texture *dstTexture, const TextureCopy *regions,
                                     uint32_t count) {
    auto copies = copyToQueue(_messageQueue, regions, count);
    if (!allMade(copies)) {
        return;
    }
    hold(srcTexture);
    hold(dstTexture);
    enqueueOrRun<labels::CommandBufferCopyTexture>(
        _messageQueue, [actor = _actor, src = actorOf(srcTexture), dst = actorOf(dstTexture),
                        copies = std::move(copies), count] { actor->copyTexture(src, dst, copies.data(), count); });
}

void CommandBufferAgent::resolveTexture(Texture *srcTexture, Texture *dstTexture, const TextureCopy *regions,
                                        uint32_t count) {
    auto copies = copyToQueue(_messageQueue, regions, count);
    if (!allMade(copies)) {
        return;
    }
    hold(srcTexture);
    hold(dstTexture);
    enqueueOrRun<labels::CommandBufferResolveTexture>(
        _messageQueue, [actor = _actor, src = actorOf(srcTexture), dst = actorOf(dstTexture),
                        copies = std::move(copies), count] { actor->resolveTexture(src, dst, copies.data(), count); });
}

void CommandBufferAgent::dispatch(const DispatchInfo &info) {
    hold(info.indirectBuffer);
    DispatchInfo actorInfo = info;
    actorInfo.indirectBuffer = actorOf(info.indirectBuffer);
    queueCall<labels::CommandBufferDispatch>(_messageQueue, _actor, actorInfo);
}

void CommandBufferAgent::beginQuery(QueryPool *queryPool, uint32_t id) {
    queueCall<labels::CommandBufferBeginQuery>(_messageQueue, _actor, actorOf(queryPool), id);
}

void CommandBufferAgent::endQuery(QueryPool *queryPool, uint32_t id) {
    queueCall<labels::CommandBufferEndQuery>(_messageQueue, _actor, actorOf(queryPool), id);
}

void CommandBufferAgent::resetQueryPool(QueryPool *queryPool) {
    queueCall<labels::CommandBufferResetQueryPool>(_messageQueue, _actor, actorOf(queryPool));
}

void CommandBufferAgent::completeQueryPool(QueryPool *queryPool) {
    queueCall<labels::CommandBufferCompleteQueryPool>(_messageQueue, _actor, actorOf(queryPool));
}

void CommandBufferAgent::customCommand(CustomCommand &&cmd) {
    queueCall<labels::CommandBufferCustomCommand>(_messageQueue, _actor, std::move(cmd));
}

void CommandBufferAgent::pipelineBarrier(const GeneralBarrier *barrier, const BufferBarrier *const *bufferBarriers,
                                         const Buffer *const *buffers, uint32_t bufferBarrierCount,
                                         const TextureBarrier *const *textureBarriers, const Texture *const *textures,
                                         uint32_t textureBarrierCount) {
    auto bufferBarrierCopy = copyToQueue(_messageQueue, bufferBarriers, bufferBarrierCount);
    auto bufferActors = actorsToQueue(_messageQueue, buffers, bufferBarrierCount);
    auto textureBarrierCopy = copyToQueue(_messageQueue, textureBarriers, textureBarrierCount);
    auto textureActors = actorsToQueue(_messageQueue, textures, textureBarrierCount);
    if (!allMade(bufferBarrierCopy, bufferActors, textureBarrierCopy, textureActors)) {
        return;
    }
    for (uint32_t i = 0; i < bufferBarrierCount && buffers; ++i) hold(const_cast<Buffer *>(buffers[i]));
    for (uint32_t i = 0; i < textureBarrierCount && textures; ++i) hold(const_cast<Texture *>(textures[i]));
    enqueueOrRun<labels::CommandBufferPipelineBarrier>(
        _messageQueue,
        [actor = _actor, barrier, bufferBarrierCopy = std::move(bufferBarrierCopy),
         bufferActors = std::move(bufferActors), bufferBarrierCount, textureBarrierCopy = std::move(textureBarrierCopy),
         textureActors = std::move(textureActors), textureBarrierCount] {
            actor->pipelineBarrier(barrier, bufferBarrierCopy.data(), bufferActors.data(), bufferBarrierCount,
                                   textureBarrierCopy.data(), textureActors.data(), textureBarrierCount);
        });
}

} // namespace ox::gfx
