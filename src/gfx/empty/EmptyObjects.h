#pragma once

// The objects of the no-op backend: they keep the base-class bookkeeping (sizes, hashes, bindings)
// and own no GPU resources.

#include "gfx/base/GFXBuffer.h"
#include "gfx/base/GFXCommandBuffer.h"
#include "gfx/base/GFXDescriptorSet.h"
#include "gfx/base/GFXDescriptorSetLayout.h"
#include "gfx/base/GFXFramebuffer.h"
#include "gfx/base/GFXInputAssembler.h"
#include "gfx/base/GFXPipelineLayout.h"
#include "gfx/base/GFXPipelineState.h"
#include "gfx/base/GFXQueryPool.h"
#include "gfx/base/GFXQueue.h"
#include "gfx/base/GFXRenderPass.h"
#include "gfx/base/GFXShader.h"
#include "gfx/base/GFXSwapchain.h"
#include "gfx/base/GFXTexture.h"

namespace ox::gfx {

class EmptyBuffer final : public Buffer {
public:
    EmptyBuffer();
    using Buffer::update;
    void update(const void *data, uint32_t size) override;

protected:
    void doInit(const BufferInfo & /*info*/) override {}
    void doInit(const BufferViewInfo & /*info*/) override {}
    void doResize(uint32_t /*size*/, uint32_t /*count*/) override {}
    void doDestroy() override {}
};

class EmptyTexture final : public Texture {
public:
    EmptyTexture();

protected:
    void doInit(const TextureInfo & /*info*/) override {}
    void doInit(const TextureViewInfo & /*info*/) override {}
    void doDestroy() override {}
    void doResize(uint32_t /*width*/, uint32_t /*height*/, uint32_t /*size*/) override {}
    void doInit(const SwapchainTextureInfo & /*info*/) override {}
};

class EmptyShader final : public Shader {
public:
    EmptyShader();

protected:
    void doInit(const ShaderInfo &info) override;
    void doDestroy() override {}
};

class EmptyInputAssembler final : public InputAssembler {
public:
    EmptyInputAssembler();

protected:
    void doInit(const InputAssemblerInfo & /*info*/) override {}
    void doDestroy() override {}
};

class EmptyRenderPass final : public RenderPass {
public:
    EmptyRenderPass();

protected:
    void doInit(const RenderPassInfo & /*info*/) override {}
    void doDestroy() override {}
};

class EmptyFramebuffer final : public Framebuffer {
public:
    EmptyFramebuffer();

protected:
    void doInit(const FramebufferInfo & /*info*/) override {}
    void doDestroy() override {}
};

class EmptyDescriptorSetLayout final : public DescriptorSetLayout {
public:
    EmptyDescriptorSetLayout();

protected:
    void doInit(const DescriptorSetLayoutInfo & /*info*/) override {}
    void doDestroy() override {}
};

// Binds are the base ones: the dirty mark is set by changes and never cleared here.
class EmptyDescriptorSet final : public DescriptorSet {
public:
    EmptyDescriptorSet();
    void update() override {}
    void forceUpdate() override {}

protected:
    void doInit(const DescriptorSetInfo & /*info*/) override {}
    void doDestroy() override {}
};

class EmptyPipelineLayout final : public PipelineLayout {
public:
    EmptyPipelineLayout();

protected:
    void doInit(const PipelineLayoutInfo & /*info*/) override {}
    void doDestroy() override {}
};

class EmptyPipelineState final : public PipelineState {
public:
    EmptyPipelineState();

protected:
    void doInit(const PipelineStateInfo & /*info*/) override {}
    void doDestroy() override {}
};

class EmptyQueue final : public Queue {
public:
    EmptyQueue();
    using Queue::submit;
    void submit(CommandBuffer *const * /*cmdBuffs*/, uint32_t /*count*/) override {}

protected:
    void doInit(const QueueInfo & /*info*/) override {}
    void doDestroy() override {}
};

// Never produces a result.
class EmptyQueryPool final : public QueryPool {
public:
    EmptyQueryPool();

protected:
    void doInit(const QueryPoolInfo & /*info*/) override {}
    void doDestroy() override {}
};

// Images of the window size whose resizes follow the swapchain's.
class EmptySwapchain final : public Swapchain {
public:
    EmptySwapchain();

protected:
    void doInit(const SwapchainInfo &info) override;
    void doDestroy() override;
    void doResize(uint32_t width, uint32_t height, SurfaceTransform transform) override;
    void doDestroySurface() override {}
    void doCreateSurface(void * /*windowHandle*/) override {}
};

// Accepts every command and records nothing; its statistics stay 0.
class EmptyCommandBuffer final : public CommandBuffer {
public:
    EmptyCommandBuffer();

    using CommandBuffer::begin;
    using CommandBuffer::beginRenderPass;
    using CommandBuffer::bindDescriptorSet;
    using CommandBuffer::blitTexture;
    using CommandBuffer::copyBuffersToTexture;
    using CommandBuffer::copyTexture;
    using CommandBuffer::draw;
    using CommandBuffer::execute;
    using CommandBuffer::pipelineBarrier;
    using CommandBuffer::resolveTexture;

    void begin(RenderPass *, uint32_t, Framebuffer *) override {}
    void end() override {}
    void beginRenderPass(RenderPass *, Framebuffer *, const Rect &, const Color *, float, uint32_t,
                         CommandBuffer *const *, uint32_t) override {}
    void endRenderPass() override {}
    void insertMarker(const MarkerInfo &) override {}
    void beginMarker(const MarkerInfo &) override {}
    void endMarker() override {}
    void bindPipelineState(PipelineState *) override {}
    void bindDescriptorSet(uint32_t, DescriptorSet *, uint32_t, const uint32_t *) override {}
    void bindInputAssembler(InputAssembler *) override {}
    void setViewport(const Viewport &) override {}
    void setScissor(const Rect &) override {}
    void setLineWidth(float) override {}
    void setDepthBias(float, float, float) override {}
    void setBlendConstants(const Color &) override {}
    void setDepthBound(float, float) override {}
    void setStencilWriteMask(StencilFace, uint32_t) override {}
    void setStencilCompareMask(StencilFace, uint32_t, uint32_t) override {}
    void nextSubpass() override {}
    void draw(const DrawInfo &) override {}
    void updateBuffer(Buffer *, const void *, uint32_t) override {}
    void copyBuffersToTexture(const uint8_t *const *, Texture *, const BufferTextureCopy *, uint32_t) override {}
    void blitTexture(Texture *, Texture *, const TextureBlit *, uint32_t, Filter) override {}
    void copyTexture(Texture *, Texture *, const TextureCopy *, uint32_t) override {}
    void resolveTexture(Texture *, Texture *, const TextureCopy *, uint32_t) override {}
    void execute(CommandBuffer *const *, uint32_t) override {}
    void dispatch(const DispatchInfo &) override {}
    void beginQuery(QueryPool *, uint32_t) override {}
    void endQuery(QueryPool *, uint32_t) override {}
    void resetQueryPool(QueryPool *) override {}
    void pipelineBarrier(const GeneralBarrier *, const BufferBarrier *const *, const Buffer *const *, uint32_t,
                         const TextureBarrier *const *, const Texture *const *, uint32_t) override {}

protected:
    void doInit(const CommandBufferInfo &) override {}
    void doDestroy() override {}
};

} // namespace ox::gfx
