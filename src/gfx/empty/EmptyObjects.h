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

#define OX_EMPTY_COMMAND(name, label, queueing, ...)                                                                   \
    using CommandBuffer::name;                                                                                         \
    void name(OX_GFX_TYPES(__VA_ARGS__)) override {}
    OX_GFX_COMMANDS(OX_EMPTY_COMMAND)
#undef OX_EMPTY_COMMAND

protected:
    void doInit(const CommandBufferInfo &) override {}
    void doDestroy() override {}
};

} // namespace ox::gfx
