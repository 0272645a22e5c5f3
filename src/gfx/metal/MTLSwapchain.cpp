#include "gfx/metal/MTLSwapchain.h"

#include "base/Log.h"
#include "gfx/metal/MTLDevice.h"
#include "gfx/metal/MTLTexture.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <new>

namespace ox::gfx {

namespace {

// SDL numbers its windows from 1; the engine opens a handful at most.
constexpr Uint32 MAX_SDL_WINDOW_ID = 256;

// The SDL window whose native handle (what the platform gives script and the engine) is `handle`.
SDL_Window *findSDLWindow(void *handle) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return nullptr;
    for (Uint32 id = 1; id <= MAX_SDL_WINDOW_ID; ++id) {
        SDL_Window *window = SDL_GetWindowFromID(id);
        if (!window) continue;
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE) continue;
#if defined(SDL_VIDEO_DRIVER_X11)
        if (info.subsystem == SDL_SYSWM_X11 && reinterpret_cast<void *>(info.info.x11.window) == handle) return window;
#endif
    }
    return nullptr;
}

// A window's layer; without a window handle (headless runs, tests) a layer of offscreen drawables.
mtl::Ref<ca::MetalLayer> layerFor(mtl::Device *device, void *windowHandle) {
    if (!windowHandle) return ca::MetalLayer::offscreenLayer(device);
    SDL_Window *window = findSDLWindow(windowHandle);
    OX_FAIL_IF(!window, nullptr, "OXMTLSwapchain: no window with handle %p.", windowHandle);
    return ca::MetalLayer::layerForWindow(device, window);
}

mtl::Ref<ca::MetalLayer> configuredLayer(mtl::Device *device, void *windowHandle, VsyncMode vsync, uint32_t width,
                                         uint32_t height) {
    mtl::Ref<ca::MetalLayer> layer = layerFor(device, windowHandle);
    if (!layer) return layer;
    if (layer->pixelFormat() == mtl::PixelFormat::Invalid) layer->setPixelFormat(mtl::PixelFormat::BGRA8Unorm);
    layer->setFramebufferOnly(false); // drawables are also sampled and copied
    if (vsync == VsyncMode::OFF) {
        layer->setDisplaySyncEnabled(false);
        layer->setPresentsWithTransaction(false);
    } else if (toNumber(vsync) <= 4) {
        layer->setDisplaySyncEnabled(true);
        layer->setPresentsWithTransaction(false);
    }
    layer->setDrawableSize({width, height, 1});
    return layer;
}

template <typename T>
void destroyTexture(T *texture) {
    if (texture) texture->destroy();
}

} // namespace

OXMTLSwapchain::~OXMTLSwapchain() { destroy(); }

OXMTLTexture *OXMTLSwapchain::colorTexture() const { return static_cast<OXMTLTexture *>(_colorTexture); }
OXMTLTexture *OXMTLSwapchain::depthStencilTexture() const { return static_cast<OXMTLTexture *>(_depthStencilTexture); }

void OXMTLSwapchain::doInit(const SwapchainInfo &info) {
    OXMTLDevice *device = OXMTLDevice::getInstance();
    OX_FAIL_IF(!device || !device->mtlDevice(), , "OXMTLSwapchain: no Metal device.");
    delete _gpuSwapchainObj;
    _gpuSwapchainObj = new (std::nothrow) OXMTLGPUSwapChainObject();
    if (!_gpuSwapchainObj) return;

    _gpuSwapchainObj->mtlLayer = configuredLayer(device->mtlDevice(), info.windowHandle, info.vsyncMode, info.width, info.height);

    for (Texture **slot : {&_colorTexture, &_depthStencilTexture}) {
        destroyTexture(*slot);
        holdTexture(*slot, nullptr);
    }
    holdTexture(_colorTexture, device->createTexture());
    holdTexture(_depthStencilTexture, device->createTexture());
    if (_colorTexture) Texture::initialize(SwapchainTextureInfo{this, Format::BGRA8, info.width, info.height}, _colorTexture);
    if (_depthStencilTexture) {
        Texture::initialize(SwapchainTextureInfo{this, Format::DEPTH_STENCIL, info.width, info.height},
                            _depthStencilTexture);
    }
    device->registerSwapchain(this);
}

bool OXMTLSwapchain::acquire() {
    if (!_gpuSwapchainObj || !_gpuSwapchainObj->mtlLayer) return false;
    for (uint32_t attempt = 0; !_gpuSwapchainObj->currentDrawable && attempt < MAX_DRAWABLE_ATTEMPTS; ++attempt) {
        _gpuSwapchainObj->currentDrawable = _gpuSwapchainObj->mtlLayer->nextDrawable();
    }
    if (OXMTLTexture *color = colorTexture()) color->update();
    return static_cast<bool>(_gpuSwapchainObj->currentDrawable);
}

void OXMTLSwapchain::release() {
    if (!_gpuSwapchainObj) return;
    _gpuSwapchainObj->currentDrawable = nullptr;
    if (OXMTLTexture *color = colorTexture()) color->update();
}

void OXMTLSwapchain::doResize(uint32_t width, uint32_t height, SurfaceTransform /*transform*/) {
    if (ca::MetalLayer *layer = mtlLayer()) layer->setDrawableSize({width, height, 1});
    if (_colorTexture) _colorTexture->resize(width, height);
    if (_depthStencilTexture) _depthStencilTexture->resize(width, height);
}

// A window made anew (after its surface was lost) gets a layer of its own at the images' size.
void OXMTLSwapchain::doCreateSurface(void *windowHandle) {
    OXMTLDevice *device = OXMTLDevice::getInstance();
    if (!_gpuSwapchainObj || !device || !device->mtlDevice()) return;
    _gpuSwapchainObj->currentDrawable = nullptr;
    _gpuSwapchainObj->mtlLayer = configuredLayer(device->mtlDevice(), windowHandle, _vsyncMode, getWidth(), getHeight());
    if (OXMTLTexture *color = colorTexture()) color->update();
}

void OXMTLSwapchain::doDestroySurface() {
    if (!_gpuSwapchainObj) return;
    _gpuSwapchainObj->currentDrawable = nullptr;
    _gpuSwapchainObj->mtlLayer = nullptr;
    if (OXMTLTexture *color = colorTexture()) color->update();
}

void OXMTLSwapchain::doDestroy() {
    if (OXMTLDevice *device = OXMTLDevice::getInstance()) device->unregisterSwapchain(this);
    delete _gpuSwapchainObj;
    _gpuSwapchainObj = nullptr;
    for (Texture **slot : {&_colorTexture, &_depthStencilTexture}) {
        destroyTexture(*slot);
        holdTexture(*slot, nullptr);
    }
}

} // namespace ox::gfx
