#pragma once

// The Metal layer of a window and its drawables. Without a window (tests, tools) the layer's
// drawables are textures of its own, and what was last presented can be read back or saved.

#include "layers/metal/Metal.h"

struct SDL_Window;

namespace ca {

class MetalLayer;

class MetalDrawable : public mtl::Object {
public:
    virtual mtl::Texture *texture() const = 0;
    virtual MetalLayer *layer() const = 0;
};

class MetalLayer : public mtl::Object {
public:
    // A layer that presents into textures of its own (three drawables, like a window's).
    static mtl::Ref<MetalLayer> offscreenLayer(mtl::Device *device);
    // A layer presenting to an SDL window (X11 or Wayland, or one made with SDL_WINDOW_VULKAN);
    // its drawables follow the window's size. Nothing when the window or device cannot present.
    static mtl::Ref<MetalLayer> layerForWindow(mtl::Device *device, SDL_Window *window);

    virtual mtl::Device *device() const = 0;
    // BGRA8Unorm (the default), RGBA8Unorm or RGBA16Float.
    virtual mtl::PixelFormat pixelFormat() const = 0;
    virtual void setPixelFormat(mtl::PixelFormat format) = 0;
    virtual mtl::Size drawableSize() const = 0;
    virtual void setDrawableSize(mtl::Size size) = 0;
    virtual bool framebufferOnly() const = 0;
    virtual void setFramebufferOnly(bool only) = 0;
    virtual bool displaySyncEnabled() const = 0;
    virtual void setDisplaySyncEnabled(bool enabled) = 0;
    virtual bool presentsWithTransaction() const = 0;
    virtual void setPresentsWithTransaction(bool enabled) = 0;

    // Waits at most a second for a free drawable; nothing when none came or the size is empty.
    virtual mtl::Ref<MetalDrawable> nextDrawable() = 0;

    // The pixels (rows tightly packed, in the layer's format) of the last presented drawable;
    // empty before the first present and for window layers (the window shows them).
    virtual std::vector<uint8_t> presentedPixels() = 0;
    // Writes the last presented drawable as an RGBA PNG file; false when there is none or the
    // file cannot be written.
    virtual bool writePresentedPNG(const std::string &path) = 0;
};

} // namespace ca
