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

    OX_GFX_FACTORY_OVERRIDES

    void frameSync() override {}
    void acquire(Swapchain *const * /*swapchains*/, uint32_t /*count*/) override {}
    void present() override;
    void flushCommands(CommandBuffer *const * /*cmdBuffs*/, uint32_t /*count*/) override {}
    void copyBuffersToTexture(const uint8_t *const *, Texture *, const BufferTextureCopy *, uint32_t) override {}
    // The destination bytes are left as they are.
    void copyTextureToBuffers(Texture *, uint8_t *const *, const BufferTextureCopy *, uint32_t) override {}
    void getQueryPoolResults(QueryPool * /*queryPool*/) override {}


    void makeCurrent(bool /*bound*/) override {}

protected:
    bool doInit(const DeviceInfo &info) override;
    void doDestroy() override;

private:
    static EmptyDevice *instance;
};

} // namespace ox::gfx
