#pragma once

#include "gfx/base/GFXDevice.h"

namespace ox::gfx {

// A device that draws nothing: the engine's fallback when no real backend starts. Every object it
// makes accepts every call; present() paces the frame loop by sleeping.
class EmptyDevice final : public Device {
public:
    static EmptyDevice *getInstance() { return instance; }

    EmptyDevice();
    ~EmptyDevice() override;

    using Device::createBuffer;
    using Device::createCommandBuffer;
    using Device::createDescriptorSet;
    using Device::createDescriptorSetLayout;
    using Device::createFramebuffer;
    using Device::createInputAssembler;
    using Device::createPipelineLayout;
    using Device::createPipelineState;
    using Device::createQueryPool;
    using Device::createQueue;
    using Device::createRenderPass;
    using Device::createShader;
    using Device::createSwapchain;
    using Device::createTexture;

    void frameSync() override {}
    void acquire(Swapchain *const * /*swapchains*/, uint32_t /*count*/) override {}
    void present() override;
    void flushCommands(CommandBuffer *const * /*cmdBuffs*/, uint32_t /*count*/) override {}
    void copyBuffersToTexture(const uint8_t *const *, Texture *, const BufferTextureCopy *, uint32_t) override {}
    // The destination bytes are left as they are.
    void copyTextureToBuffers(Texture *, uint8_t *const *, const BufferTextureCopy *, uint32_t) override {}
    void getQueryPoolResults(QueryPool * /*queryPool*/) override {}

    CommandBuffer *createCommandBuffer(const CommandBufferInfo &info, bool hasAgent) override;
    Queue *createQueue() override;
    QueryPool *createQueryPool() override;
    Swapchain *createSwapchain() override;
    Buffer *createBuffer() override;
    Texture *createTexture() override;
    Shader *createShader() override;
    InputAssembler *createInputAssembler() override;
    RenderPass *createRenderPass() override;
    Framebuffer *createFramebuffer() override;
    DescriptorSet *createDescriptorSet() override;
    DescriptorSetLayout *createDescriptorSetLayout() override;
    PipelineLayout *createPipelineLayout() override;
    PipelineState *createPipelineState() override;

    void makeCurrent(bool /*bound*/) override {}

protected:
    bool doInit(const DeviceInfo &info) override;
    void doDestroy() override;

private:
    static EmptyDevice *instance;
};

} // namespace ox::gfx
