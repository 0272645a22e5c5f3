#pragma once

#include "renderer/gfx-agent/ResourceAgent.h"
#include "renderer/gfx-agent/internal/Labels.h"
#include "renderer/gfx-base/GFXTexture.h"

namespace ox::gfx {

class TextureAgent final : public ResourceAgent<Texture, labels::TextureDestroy, labels::TextureDestruct> {
public:
    explicit TextureAgent(Texture *actor) : ResourceAgent(actor) {}
    ~TextureAgent() override;

    // Swapchain images belong to the actor swapchain: their agents never delete the actor.
    void setOwnsActor(bool owns) { _ownsActor = owns; }
    bool ownsActor() const { return _ownsActor; }

    const void *getRaw() const override { return _actor->getRaw(); }
    uint32_t getGLTextureHandle() const override { return _actor->getGLTextureHandle(); }

protected:
    void doInit(const TextureInfo &info) override;
    void doInit(const TextureViewInfo &info) override;
    void doInit(const SwapchainTextureInfo & /*info*/) override {}
    void doDestroy() override { destroyActor(); }
    void doResize(uint32_t width, uint32_t height, uint32_t size) override;

private:
    bool _ownsActor{true};
};

} // namespace ox::gfx
