#include "gfx/agent/ResourceAgents.h"

#include <mutex>

#include "gfx/base/GFXDevice.h"

#include "gfx/agent/DescriptorSetAgent.h"
#include "gfx/agent/QueryPoolAgent.h"
#include "gfx/agent/QueueAgent.h"

namespace ox::gfx {

void translateToActors(BufferViewInfo &info) { info.buffer = actorOf(info.buffer); }

void translateToActors(TextureViewInfo &info) { info.texture = actorOf(info.texture); }

void translateToActors(DescriptorSetInfo &info) { info.layout = actorOf(info.layout); }

void translateToActors(FramebufferInfo &info) {
    info.renderPass = actorOf(info.renderPass);
    for (Texture *&texture : info.colorTextures) {
        texture = actorOf(texture);
    }
    info.depthStencilTexture = actorOf(info.depthStencilTexture);
    info.depthStencilResolveTexture = actorOf(info.depthStencilResolveTexture);
}

void translateToActors(InputAssemblerInfo &info) {
    for (Buffer *&buffer : info.vertexBuffers) {
        buffer = actorOf(buffer);
    }
    info.indexBuffer = actorOf(info.indexBuffer);
    info.indirectBuffer = actorOf(info.indirectBuffer);
}

void translateToActors(PipelineLayoutInfo &info) {
    for (DescriptorSetLayout *&layout : info.setLayouts) {
        layout = actorOf(layout);
    }
}

void translateToActors(PipelineStateInfo &info) {
    info.shader = actorOf(info.shader);
    info.pipelineLayout = actorOf(info.pipelineLayout);
    info.renderPass = actorOf(info.renderPass);
}

// --- queue ------------------------------------------------------------------------------------

void QueueAgent::doInit(const QueueInfo &info) {
    queueCall<labels::QueueInit>(deviceMessageQueue(), _actor, info);
}

void QueueAgent::submit(CommandBuffer *const *cmdBuffs, uint32_t count) {
    if (count == 0) {
        return;
    }
    MessageQueue *queue = deviceMessageQueue();
    auto actors = actorsToQueue(queue, cmdBuffs, count);
    if (!allMade(actors)) {
        return;
    }
    enqueueOrRun<labels::QueueSubmit>(
        queue, [actor = _actor, actors = std::move(actors), count] { actor->submit(actors.data(), count); });
}

// --- query pool -------------------------------------------------------------------------------

QueryPoolAgent::QueryPoolAgent(QueryPool *actor) : ResourceAgent(actor) {
    _type = actor->getType();
    _maxQueryObjects = actor->getMaxQueryObjects();
}

void QueryPoolAgent::copyResultsFrom(QueryPool *actorPool) {
    std::lock_guard<std::mutex> lock(actorPool->_mutex);
    _results = actorPool->_results;
}

void QueryPoolAgent::doInit(const QueryPoolInfo &info) {
    queueCall<labels::QueryInit>(deviceMessageQueue(), _actor, info);
}

// --- descriptor set ---------------------------------------------------------------------------

void DescriptorSetAgent::doInit(const DescriptorSetInfo &info) {
    DescriptorSetInfo actorInfo = info;
    translateToActors(actorInfo);
    queueCall<labels::DescriptorSetInit>(deviceMessageQueue(), _actor, actorInfo);
}

void DescriptorSetAgent::update() {
    if (!_isDirty) {
        return;
    }
    _isDirty = false;
    queueCall<labels::DescriptorSetUpdate>(deviceMessageQueue(), _actor);
}

void DescriptorSetAgent::forceUpdate() {
    _isDirty = false;
    queueCall<labels::DescriptorSetForceUpdate>(deviceMessageQueue(), _actor);
}

void DescriptorSetAgent::bindBuffer(uint32_t binding, Buffer *buffer, uint32_t index, AccessFlagBit flags) {
    DescriptorSet::bindBuffer(binding, buffer, index, flags);
    queueCall<labels::DescriptorSetBindBuffer>(deviceMessageQueue(), _actor, binding, actorOf(buffer), index, flags);
}

void DescriptorSetAgent::bindTexture(uint32_t binding, Texture *texture, uint32_t index, AccessFlagBit flags) {
    DescriptorSet::bindTexture(binding, texture, index, flags);
    queueCall<labels::DescriptorSetBindTexture>(deviceMessageQueue(), _actor, binding, actorOf(texture), index, flags);
}

void DescriptorSetAgent::bindSampler(uint32_t binding, Sampler *sampler, uint32_t index) {
    DescriptorSet::bindSampler(binding, sampler, index);
    queueCall<labels::DescriptorSetBindSampler>(deviceMessageQueue(), _actor, binding, sampler, index);
}

} // namespace ox::gfx
