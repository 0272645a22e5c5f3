#pragma once

#include <utility>

#include "gfx/agent/Agent.h"
#include "gfx/base/GFXCommands.h"

// Every call the agents queue for the render thread, declared once. An entry gives the label that
// getName() reports for the message in diagnostics and whether the caller waits until the render
// thread ran it (it reads the actor's state right after); a CALL entry also names the actor member
// the message runs, and its call site passes the arguments to queueCall. A SEND entry's message
// runs a body written at its call site, given to enqueueOrRun.
namespace ox::gfx::labels {

// clang-format off
#define OX_AGENT_CALLS(CALL, SEND)                                                                                   \
    /* device */                                                                                                     \
    CALL(DeviceDestroy, destroy, QUEUED) SEND(DeviceAcquire, QUEUED) SEND(DevicePresent, QUEUED)                      \
    SEND(DeviceMakeCurrentTrue, QUEUED) CALL(DeviceMakeCurrentFalse, makeCurrent, QUEUED)                            \
    SEND(DeviceCopyBuffersToTexture, QUEUED) CALL(DeviceCopyTextureToBuffers, copyTextureToBuffers, WAITS)           \
    SEND(DeviceFlushCommands, QUEUED) CALL(DeviceGetQueryPoolResults, getQueryPoolResults, QUEUED)                   \
    CALL(enableAutoBarrier, enableAutoBarrier, QUEUED) CALL(FrameSync, frameSync, QUEUED)                            \
    /* command buffer: its commands are labelled where they are declared, in GFXCommands.h */                        \
    CALL(CommandBufferInit, initialize, QUEUED) CALL(CommandBufferDestroy, destroy, QUEUED)                          \
    SEND(CommandBufferDestruct, QUEUED) SEND(CommandBufferDrop, QUEUED)                                              \
    /* buffer */                                                                                                     \
    CALL(BufferInit, initialize, QUEUED) CALL(BufferViewInit, initialize, QUEUED)                                    \
    SEND(BufferFreeStagingBuffer, QUEUED) CALL(BufferResize, resize, QUEUED) SEND(BufferUpdate, QUEUED)              \
    SEND(BufferDestroy, QUEUED) SEND(BufferDestruct, QUEUED)                                                         \
    /* texture */                                                                                                    \
    CALL(TextureInit, initialize, QUEUED) CALL(TextureViewInit, initialize, QUEUED)                                  \
    CALL(TextureResize, resize, QUEUED) CALL(TextureDestroy, destroy, QUEUED) SEND(TextureDestruct, QUEUED)          \
    /* swapchain */                                                                                                  \
    CALL(SwapchainInit, initialize, WAITS) CALL(SwapchainResize, resize, WAITS)                                      \
    SEND(SwapchaindestroySurface, WAITS) SEND(SwapchaincreateSurface, WAITS)                                         \
    CALL(SwapchainDestroy, destroy, QUEUED) SEND(SwapchainDestruct, QUEUED)                                          \
    /* queue, query pool */                                                                                          \
    CALL(QueueInit, initialize, QUEUED) SEND(QueueSubmit, QUEUED) CALL(QueueDestroy, destroy, QUEUED)                \
    SEND(QueueDestruct, QUEUED) CALL(QueryInit, initialize, QUEUED) CALL(QueryDestroy, destroy, QUEUED)              \
    SEND(QueryDestruct, QUEUED)                                                                                      \
    /* descriptor set */                                                                                             \
    CALL(DescriptorSetInit, initialize, QUEUED) CALL(DescriptorSetUpdate, update, QUEUED)                            \
    CALL(DescriptorSetForceUpdate, forceUpdate, QUEUED) CALL(DescriptorSetBindBuffer, bindBuffer, QUEUED)            \
    CALL(DescriptorSetBindTexture, bindTexture, QUEUED) CALL(DescriptorSetBindSampler, bindSampler, QUEUED)          \
    CALL(DescriptorSetDestroy, destroy, QUEUED) SEND(DescriptorSetDestruct, QUEUED)                                  \
    /* objects that only initialise and destroy */                                                                   \
    OX_AGENT_INIT_ONLY(CALL, SEND, DescriptorSetLayout) OX_AGENT_INIT_ONLY(CALL, SEND, Framebuffer)                  \
    OX_AGENT_INIT_ONLY(CALL, SEND, InputAssembler) OX_AGENT_INIT_ONLY(CALL, SEND, PipelineLayout)                    \
    OX_AGENT_INIT_ONLY(CALL, SEND, PipelineState) OX_AGENT_INIT_ONLY(CALL, SEND, RenderPass)                         \
    OX_AGENT_INIT_ONLY(CALL, SEND, Shader)
// clang-format on

#define OX_AGENT_INIT_ONLY(CALL, SEND, object)                                                                        \
    CALL(object##Init, initialize, QUEUED) CALL(object##Destroy, destroy, QUEUED) SEND(object##Destruct, QUEUED)

#define OX_AGENT_QUEUED false
#define OX_AGENT_WAITS true
#define OX_AGENT_SEND_LABEL(name, mode)                                                                               \
    struct name {                                                                                                     \
        static constexpr const char *NAME = #name;                                                                    \
        static constexpr bool WAITS = OX_AGENT_##mode;                                                                \
        static constexpr bool FORWARDS = false;                                                                       \
    };
#define OX_AGENT_CALL_LABEL(name, member, mode)                                                                       \
    struct name {                                                                                                     \
        static constexpr const char *NAME = #name;                                                                    \
        static constexpr bool WAITS = OX_AGENT_##mode;                                                                \
        static constexpr bool FORWARDS = true;                                                                        \
        template <typename Actor, typename... Args> static void run(Actor *actor, Args &&...args) {                  \
            actor->member(std::forward<Args>(args)...);                                                               \
        }                                                                                                             \
    };

OX_AGENT_CALLS(OX_AGENT_CALL_LABEL, OX_AGENT_SEND_LABEL)

// The commands the agent copies into its queue; a staged one names the label of its staging copy.
#define OX_AGENT_COMMAND_LABEL(name, label, queueing, ...) OX_AGENT_COMMAND_LABEL_##queueing(label)
#define OX_AGENT_COMMAND_LABEL_QUEUED(label) OX_AGENT_SEND_LABEL(label, QUEUED)
#define OX_AGENT_COMMAND_LABEL_STAGED(label)
OX_GFX_COMMANDS(OX_AGENT_COMMAND_LABEL)

} // namespace ox::gfx::labels
