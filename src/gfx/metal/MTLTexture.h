#pragma once

// Textures over Metal textures: plain textures, views and the two images of a window (the
// colour image shows the window's current drawable).

#include "layers/metal/Metal.h"
#include "gfx/base/GFXTexture.h"

namespace ox::gfx {

// Level 0 uploads fill the other levels.
constexpr TextureFlagBit TEXTURE_FLAG_GEN_MIPMAP = static_cast<TextureFlagBit>(0x1);
// May be viewed with another pixel format of the same size class.
constexpr TextureFlagBit TEXTURE_FLAG_MUTABLE_VIEW_FORMAT = static_cast<TextureFlagBit>(0x40);
// An attachment that needs no memory beyond its render pass.
constexpr TextureFlagBit TEXTURE_FLAG_LAZILY_ALLOCATED = static_cast<TextureFlagBit>(0x10);

class OXMTLSwapchain;

class OXMTLTexture final : public Texture {
public:
    OXMTLTexture();
    ~OXMTLTexture() override;

    // Created on first use; bound where a descriptor set has a sampler but no texture.
    static OXMTLTexture *getDefaultTexture();
    static void deleteDefaultTexture();

    mtl::Texture *mtlTexture() const { return _isTextureView ? _mtlTextureView.get() : _mtlTexture.get(); }
    Format convertedFormat() const { return _convertedFormat; }
    bool isArray() const { return _isArray; }
    bool isPVRTC() const { return _isPVRTC; }
    bool allocatesMemory() const { return _allocateMemory; }
    // The owning swapchain of a window image, else null.
    OXMTLSwapchain *swapChain() const;
    // A window's colour image: a drawable's texture while the swapchain holds one.
    bool isSwapchainColor() const { return _swapchain && _info.format != Format::DEPTH_STENCIL; }
    // A window's colour image takes the texture of the swapchain's current drawable (none
    // without one); other textures are left alone.
    void update();
    // The parent's info for a view, else its own.
    const TextureInfo &textureInfo() const { return _info; }

protected:
    void doInit(const TextureInfo &info) override;
    void doInit(const TextureViewInfo &info) override;
    void doInit(const SwapchainTextureInfo &info) override;
    void doResize(uint32_t width, uint32_t height, uint32_t size) override;
    void doDestroy() override;

private:
    // No texture: refused for what the info asks (the caller reports it), or failed in the Metal
    // layer, which reported the cause itself.
    enum class MadeTexture { MADE, REFUSED, FAILED_BELOW };
    MadeTexture createMTLTexture();
    void setFormatFlags(TextureType type, Format format);

    Format _convertedFormat{Format::UNKNOWN};
    bool _isArray{false};
    bool _isPVRTC{false};
    bool _allocateMemory{true};
    mtl::Ref<mtl::Texture> _mtlTexture;
    mtl::Ref<mtl::Texture> _mtlTextureView;
};

} // namespace ox::gfx
