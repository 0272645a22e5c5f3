#pragma once

#include "gfx/agent/ResourceAgent.h"
#include "gfx/agent/internal/Labels.h"
#include "gfx/base/GFXTexture.h"

namespace ox::gfx {

class TextureAgent final : public ResourceAgent<Texture, labels::TextureDestruct> {
public:
    explicit TextureAgent(Texture *actor) : ResourceAgent(actor) {}
    ~TextureAgent() override;

    // Swapchain images belong to the actor swapchain: their agents give back the reference they
    // took at once (the swapchain holds one) and never let go of the actor later.
    void setOwnsActor(bool owns) {
        if (_ownsActor && !owns) _actor->release();
        _ownsActor = owns;
    }
    bool ownsActor() const { return _ownsActor; }

    const void *getRaw() const override { return _actor->getRaw(); }
    uint32_t getGLTextureHandle() const override { return _actor->getGLTextureHandle(); }

protected:
    void doInit(const TextureInfo &info) override;
    void doInit(const TextureViewInfo &info) override;
    void doInit(const SwapchainTextureInfo & /*info*/) override {}
    void doDestroy() override;
    void doResize(uint32_t width, uint32_t height, uint32_t size) override;

private:
    bool _ownsActor{true};
};

} // namespace ox::gfx
