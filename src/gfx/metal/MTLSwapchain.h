#pragma once

// The images presented to a window: the window's Metal layer, the drawable held for the frame
// being recorded, and the colour (the drawable's texture) and depth-stencil textures.

#include "layers/metal/QuartzCore.h"
#include "gfx/base/GFXSwapchain.h"

namespace ox::gfx {

class OXMTLTexture;

struct OXMTLGPUSwapChainObject {
    mtl::Ref<ca::MetalDrawable> currentDrawable; // null while none is held
    mtl::Ref<ca::MetalLayer> mtlLayer;
};

class OXMTLSwapchain final : public Swapchain {
public:
    // Each try waits up to a second in the layer; a window that gives no drawable after these
    // (minimised, hidden, lost) skips the frame instead of stalling the engine.
    static constexpr uint32_t MAX_DRAWABLE_ATTEMPTS = 3;

    ~OXMTLSwapchain() override;

    // Makes sure a drawable is held; false when the layer gave none.
    bool acquire();
    // Drops the drawable (after the device presented it).
    void release();

    ca::MetalDrawable *currentDrawable() const { return _gpuSwapchainObj ? _gpuSwapchainObj->currentDrawable.get() : nullptr; }
    ca::MetalLayer *mtlLayer() const { return _gpuSwapchainObj ? _gpuSwapchainObj->mtlLayer.get() : nullptr; }
    OXMTLTexture *colorTexture() const;
    OXMTLTexture *depthStencilTexture() const;

protected:
    void doInit(const SwapchainInfo &info) override;
    void doDestroy() override;
    void doResize(uint32_t width, uint32_t height, SurfaceTransform transform) override;
    void doDestroySurface() override;
    void doCreateSurface(void *windowHandle) override;

private:
    OXMTLGPUSwapChainObject *_gpuSwapchainObj{nullptr};
};

} // namespace ox::gfx
