#include "gfx/agent/ResourceAgents.h"

#include <mutex>

#include "base/Log.h"
#include "gfx/agent/BufferAgent.h"
#include "gfx/agent/CommandBufferAgent.h"
#include "gfx/agent/DescriptorSetAgent.h"
#include "gfx/agent/QueryPoolAgent.h"
#include "gfx/agent/QueueAgent.h"
#include "gfx/agent/SwapchainAgent.h"
#include "gfx/agent/TextureAgent.h"
#include "gfx/agent/internal/CommandSend.h"
#include "gfx/base/GFXDevice.h"

namespace ox::gfx {

void translateToActors(CommandBufferInfo &info) { info.queue = actorOf(info.queue); }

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

// Every call of the list: the agent's before step, the arguments sent through the device queue and
// the actor's member run with them, then the agent's after step.
#define OX_AGENT_CALL_DEFINITION(object, member, label, actorMember, runs, ...)                                        \
    void object##Agent::member(OX_GFX_PARAMS(__VA_ARGS__)) {                                                           \
        if (!before(labels::label{} OX_GFX_THEN_ARGS(__VA_ARGS__))) return;                                            \
        MessageQueue *queue = deviceMessageQueue();                                                                    \
        OX_AGENT_QUEUE_CALL(actorMember, label, __VA_ARGS__)                                                           \
        after(labels::label{} OX_GFX_THEN_ARGS(__VA_ARGS__));                                                          \
    }
#define OX_AGENT_NO_DEFINITION(label, runs)
OX_AGENT_CALLS(OX_AGENT_CALL_DEFINITION, OX_AGENT_NO_DEFINITION)
#undef OX_AGENT_CALL_DEFINITION
#undef OX_AGENT_NO_DEFINITION

// --- queue ------------------------------------------------------------------------------------

bool QueueAgent::before(labels::QueueSubmit, CommandBuffer *const * /*cmdBuffs*/, uint32_t count) {
    return count != 0;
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

// --- descriptor set ---------------------------------------------------------------------------

// The agent's own entries in effect follow the actor's, so that what the actor's record names
// is held by the commands recorded here.
bool DescriptorSetAgent::before(labels::DescriptorSetUpdate) {
    if (!isDirty()) return false;
    applyEntries();
    return true;
}

bool DescriptorSetAgent::before(labels::DescriptorSetForceUpdate) {
    applyEntries();
    return true;
}

bool DescriptorSetAgent::before(labels::DescriptorSetBindBuffer, uint32_t binding, Buffer *buffer, uint32_t index,
                                AccessFlagBit flags) {
    DescriptorSet::bindBuffer(binding, buffer, index, flags);
    return true;
}

bool DescriptorSetAgent::before(labels::DescriptorSetBindTexture, uint32_t binding, Texture *texture,
                                uint32_t index, AccessFlagBit flags) {
    DescriptorSet::bindTexture(binding, texture, index, flags);
    return true;
}

bool DescriptorSetAgent::before(labels::DescriptorSetBindSampler, uint32_t binding, Sampler *sampler,
                                uint32_t index) {
    DescriptorSet::bindSampler(binding, sampler, index);
    return true;
}

} // namespace ox::gfx
