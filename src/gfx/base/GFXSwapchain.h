#pragma once

#include <cstdint>

#include "gfx/base/GFXInfos.h"
#include "gfx/base/GFXObject.h"
#include "gfx/base/GFXTexture.h"

namespace ox::gfx {

// The images presented to a window. Owned by whoever created it.
class Swapchain : public GFXObject {
public:
    Swapchain();
    ~Swapchain() override;

    void initialize(const SwapchainInfo &info);
    void destroy();
    void resize(uint32_t width, uint32_t height, SurfaceTransform transform) { doResize(width, height, transform); }
    void destroySurface() {
        doDestroySurface();
        _windowHandle = nullptr;
    }
    void createSurface(void *windowHandle) {
        _windowHandle = windowHandle;
        doCreateSurface(windowHandle);
    }

    // The size is that of the colour image; 0 before the backend has made one.
    uint32_t getWidth() const { return _colorTexture ? _colorTexture->getWidth() : 0; }
    uint32_t getHeight() const { return _colorTexture ? _colorTexture->getHeight() : 0; }
    uint32_t getWindowId() const { return _windowId; }
    void *getWindowHandle() const { return _windowHandle; }
    VsyncMode getVSyncMode() const { return _vsyncMode; }
    uint32_t getGeneration() const { return _generation; }
    SurfaceTransform getSurfaceTransform() const { return _surfaceTransform; }
    Texture *getColorTexture() const { return _colorTexture; }
    Texture *getDepthStencilTexture() const { return _depthStencilTexture; }

protected:
    // The swapchain agent drives its actor's surface hooks and window handle.
    friend class SwapchainAgent;

    virtual void doInit(const SwapchainInfo &info) = 0;
    virtual void doDestroy() = 0;
    virtual void doResize(uint32_t width, uint32_t height, SurfaceTransform transform) = 0;
    virtual void doDestroySurface() = 0;
    virtual void doCreateSurface(void *windowHandle) = 0;

    // Holds one reference on `texture` in `slot`, letting go of the previous one.
    static void holdTexture(Texture *&slot, Texture *texture);

    uint32_t _windowId{0};
    void *_windowHandle{nullptr};
    VsyncMode _vsyncMode{static_cast<VsyncMode>(2)};
    SurfaceTransform _surfaceTransform{SurfaceTransform::IDENTITY};
    uint32_t _generation{0};
    Texture *_colorTexture{nullptr};        // one reference held
    Texture *_depthStencilTexture{nullptr}; // one reference held
};

} // namespace ox::gfx
