#include "scene/RenderWindow.h"

#include <algorithm>
#include <atomic>

#include "base/IssuedHandles.h"
#include "base/Log.h"
#include "platform/BasePlatform.h"
#include "platform/Device.h"
#include "platform/interfaces/modules/ISystemWindow.h"
#include "platform/interfaces/modules/ISystemWindowManager.h"
#include "gfx/base/GFXDevice.h"

namespace ox::scene {

namespace {

std::atomic<uint32_t> nextWindowId{0};

// Device orientation in degrees to the swapchain's surface rotation.
struct OrientationTransform {
    int degrees;
    uint32_t transform;
};
constexpr OrientationTransform SURFACE_TRANSFORMS[] = {{0, 0}, {90, 1}, {180, 2}, {-90, 3}};

gfx::SurfaceTransform surfaceTransformOf(int degrees) {
    for (const auto &entry : SURFACE_TRANSFORMS) {
        if (entry.degrees == degrees) return static_cast<gfx::SurfaceTransform>(entry.transform);
    }
    return gfx::SurfaceTransform::IDENTITY; // the platform reports no other angle
}

constexpr auto COLOR_USAGE = gfx::TextureUsageBit::TRANSFER_SRC | gfx::TextureUsageBit::SAMPLED |
                             gfx::TextureUsageBit::COLOR_ATTACHMENT;
constexpr auto DEPTH_STENCIL_USAGE = gfx::TextureUsageBit::SAMPLED | gfx::TextureUsageBit::DEPTH_STENCIL_ATTACHMENT;
constexpr auto EXTERNAL_FLAG = static_cast<gfx::TextureFlagBit>(0x8);

// An off-screen texture has at least one pixel each way: the device makes none of size 0.
uint32_t atLeastOne(uint32_t size) { return std::max(size, 1U); }

gfx::TextureInfo offscreenTextureInfo(gfx::TextureUsageBit usage, gfx::Format format, uint32_t width, uint32_t height) {
    gfx::TextureInfo info;
    info.type = gfx::TextureType::TEX2D;
    info.usage = usage;
    info.format = format;
    info.width = width;
    info.height = height;
    return info;
}

// The external resource of the colour textures: null when the flags do not ask for one, false
// when they do and the id is not one native code issued (script must not name raw addresses).
bool externalResourceOf(const IRenderWindowInfo &info, void **resource, gfx::TextureFlagBit *flags) {
    *resource = nullptr;
    *flags = gfx::TextureFlagBit::NONE;
    if (!info.externalFlag || !gfx::hasFlag(*info.externalFlag, EXTERNAL_FLAG)) return true;
    *flags = *info.externalFlag;
    if (!info.externalResLow) return true;
    const uint64_t id = (uint64_t{info.externalResHigh.value_or(0)} << 32U) | *info.externalResLow;
    if (id == 0) return true; // names no resource
    *resource = issuedHandle(id);
    OX_FAIL_IF(!*resource, false,
               "RenderWindow: external resource %llu is not a handle native code issued",
               static_cast<unsigned long long>(id));
    return true;
}

ISystemWindow *systemWindow(uint32_t windowId) {
    BasePlatform *platform = BasePlatform::getPlatform();
    auto *manager = platform ? platform->getInterface<ISystemWindowManager>() : nullptr;
    return manager ? manager->getWindow(windowId) : nullptr;
}

auto isCamera(const services::Camera *camera) {
    return [camera](const IntrusivePtr<services::Camera> &attached) { return attached.get() == camera; };
}

} // namespace

RenderWindow::RenderWindow()
: _renderWindowId(nextWindowId.fetch_add(1)),
  _colorName("Color" + std::to_string(_renderWindowId)),
  _depthStencilName("DepthStencil" + std::to_string(_renderWindowId)) {}

RenderWindow::~RenderWindow() { destroy(); }

bool RenderWindow::initialize(gfx::Device *device, const IRenderWindowInfo &info) {
    if (info.title && !info.title->empty()) _title = *info.title;
    if (info.swapchain) _swapchain = info.swapchain;
    _width = info.width;
    _height = info.height;
    // What an earlier initialize made goes: the lists describe this description only.
    _frameBuffer = nullptr;
    _depthStencilTexture = nullptr;
    _colorTextures.clear();
    OX_FAIL_IF(!device, false, "RenderWindow: no device");
    _renderPass = device->createRenderPass(info.renderPassInfo);
    OX_FAIL_IF(!_renderPass, false, "RenderWindow: the device made no render pass");
    if (info.swapchain) {
        OX_FAIL_IF(!info.swapchain->getColorTexture(), false, "RenderWindow: the swapchain has no colour image");
        _colorTextures.emplace_back(info.swapchain->getColorTexture());
        _depthStencilTexture = info.swapchain->getDepthStencilTexture();
    } else if (!makeOffscreenTextures(device, info)) {
        return false;
    }
    return generateFrameBuffer();
}

bool RenderWindow::makeOffscreenTextures(gfx::Device *device, const IRenderWindowInfo &info) {
    _width = atLeastOne(_width);
    _height = atLeastOne(_height);
    void *external = nullptr;
    gfx::TextureFlagBit flags = gfx::TextureFlagBit::NONE;
    if (!externalResourceOf(info, &external, &flags)) return false;
    for (const gfx::ColorAttachment &attachment : info.renderPassInfo.colorAttachments) {
        gfx::TextureInfo textureInfo = offscreenTextureInfo(COLOR_USAGE, attachment.format, _width, _height);
        textureInfo.flags = flags;
        textureInfo.externalRes = external;
        IntrusivePtr<gfx::Texture> texture = device->createTexture(textureInfo);
        OX_FAIL_IF(!texture, false, "RenderWindow: the device made no colour texture");
        _colorTextures.push_back(texture);
    }
    const gfx::Format depthFormat = info.renderPassInfo.depthStencilAttachment.format;
    if (depthFormat != gfx::Format::UNKNOWN) {
        _depthStencilTexture = device->createTexture(offscreenTextureInfo(DEPTH_STENCIL_USAGE, depthFormat, _width, _height));
        OX_FAIL_IF(!_depthStencilTexture, false, "RenderWindow: the device made no depth-stencil texture");
    }
    return true;
}

bool RenderWindow::generateFrameBuffer() {
    gfx::Device *device = gfx::Device::getInstance();
    IntrusivePtr<gfx::Framebuffer> framebuffer;
    if (device && _renderPass) {
        gfx::FramebufferInfo info;
        info.renderPass = _renderPass;
        for (const auto &texture : _colorTextures) info.colorTextures.push_back(texture);
        info.depthStencilTexture = _depthStencilTexture;
        framebuffer = device->createFramebuffer(info);
    }
    _frameBuffer = framebuffer;
    if (!_frameBuffer) OX_LOGE("RenderWindow %u: no framebuffer", _renderWindowId);
    return _frameBuffer != nullptr;
}

void RenderWindow::destroy() {
    releaseCameras();
    _frameBuffer = nullptr;
    _renderPass = nullptr;
    _depthStencilTexture = nullptr;
    _colorTextures.clear();
}

void RenderWindow::resize(uint32_t width, uint32_t height) {
    if (_swapchain) {
        _swapchain->resize(width, height, surfaceTransformOf(Device::getDeviceOrientation()));
        _width = _swapchain->getWidth();
        _height = _swapchain->getHeight();
    } else {
        _width = atLeastOne(width);
        _height = atLeastOne(height);
        for (auto &texture : _colorTextures) texture->resize(_width, _height);
        if (_depthStencilTexture) _depthStencilTexture->resize(_width, _height);
    }
    generateFrameBuffer();
    // A camera's resize may attach or detach cameras: walk a copy.
    const std::vector<IntrusivePtr<services::Camera>> cameras = _cameras;
    for (const auto &camera : cameras) camera->resize(width, height);
    _isResized = true;
}

void RenderWindow::extractRenderCameras(std::vector<services::Camera *> &cameras) {
    const std::vector<IntrusivePtr<services::Camera>> listed = _cameras;
    for (const auto &camera : listed) {
        if (!camera->isEnabled()) continue;
        camera->update(false);
        cameras.push_back(camera);
    }
}

void RenderWindow::attachCamera(services::Camera *camera) {
    if (!camera || std::find_if(_cameras.begin(), _cameras.end(), isCamera(camera)) != _cameras.end()) return;
    _cameras.emplace_back(camera);
    sortCameras();
    _isResized = true;
}

void RenderWindow::detachCamera(services::Camera *camera) {
    auto it = std::find_if(_cameras.begin(), _cameras.end(), isCamera(camera));
    if (it != _cameras.end()) _cameras.erase(it);
}

void RenderWindow::clearCameras() { releaseCameras(); }

void RenderWindow::releaseCameras() {
    // The cameras keep a plain pointer to their window: none may name it once it let them go.
    std::vector<IntrusivePtr<services::Camera>> released;
    released.swap(_cameras);
    for (const auto &camera : released) camera->releaseWindow(this);
}

void RenderWindow::sortCameras() {
    std::stable_sort(_cameras.begin(), _cameras.end(),
                     [](const auto &a, const auto &b) { return a->getPriority() < b->getPriority(); });
}

void RenderWindow::onNativeWindowDestroy(uint32_t windowId) {
    if (_swapchain && _swapchain->getWindowId() == windowId) _swapchain->destroySurface();
}

void RenderWindow::onNativeWindowResume(uint32_t windowId) {
    if (!_swapchain || _swapchain->getWindowId() != windowId) return;
    ISystemWindow *window = systemWindow(windowId);
    OX_WARN_FAIL_IF(!window || window->getWindowHandle() == 0, ,
                    "RenderWindow: system window %u is gone; the surface stays down", windowId);
    _swapchain->createSurface(reinterpret_cast<void *>(window->getWindowHandle()));
    generateFrameBuffer();
}

} // namespace ox::scene
