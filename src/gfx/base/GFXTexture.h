#pragma once

#include <cstdint>

#include "base/RefCounted.h"
#include "gfx/base/GFXInfos.h"
#include "gfx/base/GFXObject.h"

namespace ox::gfx {

class Texture : public GFXObject, public RefCounted {
public:
    Texture();
    ~Texture() override;

    static uint32_t computeHash(const TextureInfo &info) { return Hasher<TextureInfo>{}(info); }
    static uint32_t computeHash(const TextureViewInfo &info) { return Hasher<TextureViewInfo>{}(info); }
    // The hash of the info (or view info); a swapchain image also mixes in its swapchain's id and
    // generation, so that recreated surfaces hash anew.
    static uint32_t computeHash(const Texture *texture);

    // Swapchain images: fills the base fields of `out` for the image, then lets its backend know.
    static void initialize(const SwapchainTextureInfo &info, Texture *out);
    static void updateTextureInfo(const SwapchainTextureInfo &info, Texture *out);

    void initialize(const TextureInfo &info);
    void initialize(const TextureViewInfo &info);
    void resize(uint32_t width, uint32_t height);
    void destroy();

    virtual const void *getRaw() const { return this; }
    virtual uint32_t getGLTextureHandle() const { return 0; }

    uint32_t getWidth() const { return _info.width; }
    uint32_t getHeight() const { return _info.height; }
    // A view reports its own format.
    Format getFormat() const { return _isTextureView ? _viewInfo.format : _info.format; }
    uint32_t getSize() const { return _size; }
    uint32_t getHash() const { return _hash; }
    const TextureInfo &getInfo() const { return _info; }
    const TextureViewInfo &getViewInfo() const { return _viewInfo; }
    bool isTextureView() const { return _isTextureView; }
    Swapchain *getSwapchain() const { return _swapchain; }

protected:
    virtual void doInit(const TextureInfo &info) = 0;
    virtual void doInit(const TextureViewInfo &info) = 0;
    virtual void doDestroy() = 0;
    virtual void doResize(uint32_t width, uint32_t height, uint32_t size) = 0;
    virtual void doInit(const SwapchainTextureInfo &info) = 0;

    TextureInfo _info;
    TextureViewInfo _viewInfo;
    Swapchain *_swapchain{nullptr};
    bool _isTextureView{false};
    uint32_t _size{0};
    uint32_t _hash{0};

private:
    HeldReferences _viewed; // a view's texture, while the view names it
};

} // namespace ox::gfx
