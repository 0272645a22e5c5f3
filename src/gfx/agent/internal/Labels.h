#pragma once

#include "gfx/agent/Agent.h"
#include "gfx/base/GFXCommands.h"
#include "gfx/base/GFXDeviceCalls.h"

// Every call of the objects a device makes that the agents queue for the render thread, declared
// once (the device's frame calls are declared in GFXDeviceCalls.h, the commands in GFXCommands.h).
// An entry gives the label that getName() reports for the message in diagnostics and how the call
// runs: QUEUED (the caller goes on) or WAITS (the caller waits until the render thread ran it: it
// reads the actor's state right after).
// - CALL(object, member, label, actorMember, runs, argument...): the agent's `member` is expanded
//   (ResourceAgents.cpp): the agent's before(labels::<label>, arguments...) step may keep the call
//   from being sent, the arguments are sent as their kinds say (GFXCommands.h; INFO: an info
//   record, copied with every agent in it replaced by its actor; DROPPED: an argument the actor's
//   member does not take), the actor's `actorMember` runs with them, and the agent's after step
//   follows.
// - SEND(label, runs): a message whose body is written where it is sent (placeOrRun).
namespace ox::gfx::labels {

// clang-format off
#define OX_AGENT_CALLS(CALL, SEND)                                                                                     \
    /* device: its frame calls are labelled where they are declared */                                                 \
    SEND(DeviceDestroy, QUEUED) SEND(DeviceMakeCurrentTrue, QUEUED) SEND(DeviceMakeCurrentFalse, QUEUED)               \
    SEND(DevicePresentReports, QUEUED)                                                                                 \
    /* command buffer: its commands are labelled where they are declared */                                           \
    CALL(CommandBuffer, doInit, CommandBufferInit, initialize, QUEUED, (INFO, const CommandBufferInfo &, info))        \
    CALL(CommandBuffer, doDestroy, CommandBufferDestroy, destroy, QUEUED)                                              \
    SEND(CommandBufferDestruct, QUEUED) SEND(CommandBufferDrop, QUEUED)                                                \
    /* buffer */                                                                                                       \
    CALL(Buffer, doInit, BufferInit, initialize, QUEUED, (VALUE, const BufferInfo &, info))                            \
    CALL(Buffer, doInit, BufferViewInit, initialize, QUEUED, (INFO, const BufferViewInfo &, info))                     \
    CALL(Buffer, doResize, BufferResize, resize, QUEUED, (VALUE, uint32_t, size), (DROPPED, uint32_t, count))          \
    SEND(BufferFreeStagingBuffer, QUEUED) SEND(BufferUpdate, QUEUED) SEND(BufferDestroy, QUEUED)                       \
    SEND(BufferDestruct, QUEUED)                                                                                       \
    /* texture */                                                                                                      \
    CALL(Texture, doInit, TextureInit, initialize, QUEUED, (VALUE, const TextureInfo &, info))                         \
    CALL(Texture, doInit, TextureViewInit, initialize, QUEUED, (INFO, const TextureViewInfo &, info))                  \
    CALL(Texture, doResize, TextureResize, resize, QUEUED,                                                             \
         (VALUE, uint32_t, width), (VALUE, uint32_t, height), (DROPPED, uint32_t, size))                               \
    CALL(Texture, doDestroy, TextureDestroy, destroy, QUEUED) SEND(TextureDestruct, QUEUED)                            \
    /* swapchain */                                                                                                    \
    CALL(Swapchain, doInit, SwapchainInit, initialize, WAITS, (VALUE, const SwapchainInfo &, info))                    \
    CALL(Swapchain, doResize, SwapchainResize, resize, WAITS,                                                          \
         (VALUE, uint32_t, width), (VALUE, uint32_t, height), (VALUE, SurfaceTransform, transform))                    \
    SEND(SwapchaindestroySurface, WAITS) SEND(SwapchaincreateSurface, WAITS)                                           \
    CALL(Swapchain, doDestroy, SwapchainDestroy, destroy, QUEUED) SEND(SwapchainDestruct, QUEUED)                      \
    /* queue, query pool */                                                                                            \
    CALL(Queue, doInit, QueueInit, initialize, QUEUED, (VALUE, const QueueInfo &, info))                               \
    CALL(Queue, submit, QueueSubmit, submit, QUEUED,                                                                   \
         (OBJECTS, CommandBuffer *const *, cmdBuffs, count), (VALUE, uint32_t, count))                                 \
    CALL(Queue, doDestroy, QueueDestroy, destroy, QUEUED) SEND(QueueDestruct, QUEUED)                                  \
    CALL(QueryPool, doInit, QueryInit, initialize, QUEUED, (VALUE, const QueryPoolInfo &, info))                       \
    CALL(QueryPool, doDestroy, QueryDestroy, destroy, QUEUED) SEND(QueryDestruct, QUEUED)                              \
    /* descriptor set */                                                                                               \
    CALL(DescriptorSet, doInit, DescriptorSetInit, initialize, QUEUED, (INFO, const DescriptorSetInfo &, info))        \
    CALL(DescriptorSet, update, DescriptorSetUpdate, update, QUEUED)                                                   \
    CALL(DescriptorSet, forceUpdate, DescriptorSetForceUpdate, forceUpdate, QUEUED)                                    \
    CALL(DescriptorSet, bindBuffer, DescriptorSetBindBuffer, bindBuffer, QUEUED, (VALUE, uint32_t, binding),           \
         (OBJECT, Buffer *, buffer), (VALUE, uint32_t, index), (VALUE, AccessFlagBit, flags))                          \
    CALL(DescriptorSet, bindTexture, DescriptorSetBindTexture, bindTexture, QUEUED, (VALUE, uint32_t, binding),        \
         (OBJECT, Texture *, texture), (VALUE, uint32_t, index), (VALUE, AccessFlagBit, flags))                        \
    /* samplers are the device's own objects, never agents */                                                          \
    CALL(DescriptorSet, bindSampler, DescriptorSetBindSampler, bindSampler, QUEUED, (VALUE, uint32_t, binding),        \
         (VALUE, Sampler *, sampler), (VALUE, uint32_t, index))                                                        \
    CALL(DescriptorSet, doDestroy, DescriptorSetDestroy, destroy, QUEUED) SEND(DescriptorSetDestruct, QUEUED)          \
    /* objects that only initialise and destroy */                                                                     \
    OX_AGENT_INIT_ONLY(CALL, SEND, DescriptorSetLayout) OX_AGENT_INIT_ONLY(CALL, SEND, Framebuffer)                    \
    OX_AGENT_INIT_ONLY(CALL, SEND, InputAssembler) OX_AGENT_INIT_ONLY(CALL, SEND, PipelineLayout)                      \
    OX_AGENT_INIT_ONLY(CALL, SEND, PipelineState) OX_AGENT_INIT_ONLY(CALL, SEND, RenderPass)                           \
    OX_AGENT_INIT_ONLY(CALL, SEND, Shader)
// clang-format on

#define OX_AGENT_INIT_ONLY(CALL, SEND, object)                                                                         \
    CALL(object, doInit, object##Init, initialize, QUEUED, (INFO, const object##Info &, info))                         \
    CALL(object, doDestroy, object##Destroy, destroy, QUEUED) SEND(object##Destruct, QUEUED)

#define OX_AGENT_QUEUED false
#define OX_AGENT_WAITS true
#define OX_AGENT_STAGED false
#define OX_AGENT_LABEL(name, runs)                                                                                     \
    struct name {                                                                                                      \
        static constexpr const char *NAME = #name;                                                                     \
        static constexpr bool WAITS = OX_AGENT_##runs;                                                                 \
    };
#define OX_AGENT_CALL_LABEL(object, member, label, actorMember, runs, ...) OX_AGENT_LABEL(label, runs)
OX_AGENT_CALLS(OX_AGENT_CALL_LABEL, OX_AGENT_LABEL)

// The device's frame calls.
#define OX_AGENT_DEVICE_CALL_LABEL(name, label, runs, agent, base, ...) OX_AGENT_LABEL(label, runs)
OX_GFX_DEVICE_CALLS(OX_AGENT_DEVICE_CALL_LABEL)

// The commands the agent copies into its queue; a staged one is labelled as the device's upload.
#define OX_AGENT_COMMAND_LABEL(name, label, queueing, ...) OX_AGENT_COMMAND_LABEL_##queueing(label)
#define OX_AGENT_COMMAND_LABEL_QUEUED(label) OX_AGENT_LABEL(label, QUEUED)
#define OX_AGENT_COMMAND_LABEL_STAGED(label)
OX_GFX_COMMANDS(OX_AGENT_COMMAND_LABEL)

} // namespace ox::gfx::labels
