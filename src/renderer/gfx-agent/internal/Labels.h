#pragma once

#include "renderer/gfx-agent/Agent.h"

// Every message the agents write, by label. The label is what getName() reports for the message
// in diagnostics; each call site names one of these.
namespace ox::gfx::labels {

// clang-format off
#define OX_AGENT_LABELS(X)                                                                                           \
    /* device */                                                                                                     \
    X(DeviceDestroy) X(DeviceAcquire) X(DevicePresent) X(DeviceMakeCurrentTrue) X(DeviceMakeCurrentFalse)             \
    X(DeviceCopyBuffersToTexture) X(DeviceCopyTextureToBuffers) X(DeviceFlushCommands) X(DeviceGetQueryPoolResults)   \
    X(enableAutoBarrier) X(FrameSync)                                                                                \
    /* command buffer */                                                                                             \
    X(CommandBufferInit) X(CommandBufferDestroy) X(CommandBufferDestruct) X(CommandBufferBegin) X(CommandBufferEnd)   \
    X(CommandBufferBeginRenderPass) X(CommandBufferEndRenderPass) X(CommandBufferInsertMarker)                       \
    X(CommandBufferBeginMarker) X(CommandBufferEndMarker) X(CommandBufferExecute) X(CommandBufferBindPipelineState)  \
    X(CommandBufferBindDescriptorSet) X(CommandBufferBindInputAssembler) X(CommandBufferSetViewport)                  \
    X(CommandBufferSetScissor) X(CommandBufferSetLineWidth) X(CommandBufferSetDepthBias)                              \
    X(CommandBufferSetBlendConstants) X(CommandBufferSetDepthBound) X(CommandBufferSetStencilWriteMask)               \
    X(CommandBufferSetStencilCompareMask) X(CommandBufferNextSubpass) X(CommandBufferDraw)                           \
    X(CommandBufferUpdateBuffer) X(CommandBufferBlitTexture) X(CommandBufferCopyTexture)                              \
    X(CommandBufferResolveTexture) X(CommandBufferDispatch) X(CommandBufferPipelineBarrier)                           \
    X(CommandBufferBeginQuery) X(CommandBufferEndQuery) X(CommandBufferResetQueryPool)                                \
    X(CommandBufferCompleteQueryPool) X(CommandBufferCustomCommand)                                                  \
    /* buffer */                                                                                                     \
    X(BufferInit) X(BufferViewInit) X(BufferFreeStagingBuffer) X(BufferResize) X(BufferUpdate) X(BufferDestroy)       \
    X(BufferDestruct)                                                                                                \
    /* texture */                                                                                                    \
    X(TextureInit) X(TextureViewInit) X(TextureResize) X(TextureDestroy) X(TextureDestruct)                          \
    /* swapchain */                                                                                                  \
    X(SwapchainInit) X(SwapchainResize) X(SwapchaindestroySurface) X(SwapchaincreateSurface) X(SwapchainDestroy)     \
    X(SwapchainDestruct)                                                                                             \
    /* queue, query pool */                                                                                          \
    X(QueueInit) X(QueueSubmit) X(QueueDestroy) X(QueueDestruct) X(QueryInit) X(QueryDestroy) X(QueryDestruct)       \
    /* descriptor set */                                                                                             \
    X(DescriptorSetInit) X(DescriptorSetUpdate) X(DescriptorSetForceUpdate) X(DescriptorSetBindBuffer)               \
    X(DescriptorSetBindTexture) X(DescriptorSetBindSampler) X(DescriptorSetDestroy) X(DescriptorSetDestruct)          \
    /* objects that only initialise and destroy */                                                                   \
    X(DescriptorSetLayoutInit) X(DescriptorSetLayoutDestroy) X(DescriptorSetLayoutDestruct)                           \
    X(FramebufferInit) X(FramebufferDestroy) X(FramebufferDestruct)                                                  \
    X(InputAssemblerInit) X(InputAssemblerDestroy) X(InputAssemblerDestruct)                                         \
    X(PipelineLayoutInit) X(PipelineLayoutDestroy) X(PipelineLayoutDestruct)                                         \
    X(PipelineStateInit) X(PipelineStateDestroy) X(PipelineStateDestruct)                                            \
    X(RenderPassInit) X(RenderPassDestroy) X(RenderPassDestruct)                                                     \
    X(ShaderInit) X(ShaderDestroy) X(ShaderDestruct)
// clang-format on

OX_AGENT_LABELS(OX_AGENT_LABEL)

} // namespace ox::gfx::labels
