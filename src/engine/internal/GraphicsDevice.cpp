#include "engine/internal/GraphicsDevice.h"

#include "base/Log.h"
#include "core/Root.h"
#include "platform/BasePlatform.h"
#include "platform/interfaces/modules/ISystemWindowManager.h"
#include "renderer/gfx-agent/DeviceAgent.h"
#include "renderer/gfx-base/GFXDevice.h"
#include "renderer/gfx-base/GFXSwapchain.h"
#include "renderer/gfx-empty/EmptyDevice.h"
#include "renderer/gfx-metal/MTLDevice.h"

#include <algorithm>
#include <new>

namespace ox::internal {

namespace {

// Initialises `device`, or deletes it (and what it wraps) and gives null.
gfx::Device *started(gfx::Device *device, const gfx::DeviceInfo &info) {
    if (device && !device->initialize(info)) {
        delete device;
        return nullptr;
    }
    return device;
}

// Wrapped in the device agent, which replays it on the render thread, unless the process runs
// devices on the main thread.
gfx::Device *startMetal(const gfx::DeviceInfo &info) {
    gfx::Device *metal = new (std::nothrow) gfx::OXMTLDevice();
    if (!metal || !gfx::Device::isSupportDetachDeviceThread) return started(metal, info);
    gfx::Device *agent = new (std::nothrow) gfx::DeviceAgent(metal);
    if (!agent) {
        delete metal;
        return nullptr;
    }
    return started(agent, info);
}

ISystemWindow *mainWindow() {
    auto *manager = BasePlatform::getPlatform()->getInterface<ISystemWindowManager>();
    return manager ? manager->getWindow(ISystemWindow::MAIN_WINDOW_ID) : nullptr;
}

} // namespace

gfx::Device *createGraphicsDevice(const gfx::DeviceInfo &info) {
    if (gfx::Device *device = startMetal(info)) {
        OX_LOGI("Graphics device: Metal on %s, called from the %s thread", device->getRenderer().c_str(),
                gfx::Device::isSupportDetachDeviceThread ? "render" : "main");
        return device;
    }
    gfx::Device::isSupportDetachDeviceThread = false;
    gfx::Device *device = started(new (std::nothrow) gfx::EmptyDevice(), info);
    if (device) {
        OX_LOGW("Graphics device: no-op (the Metal device could not start)");
    } else {
        OX_LOGE("Graphics device: none could start");
    }
    return device;
}

void MainWindowPresenter::create(gfx::Device *device) {
    ISystemWindow *window = mainWindow();
    if (_swapchain || !device || !window) return;
    const Size size = window->getViewSize();
    gfx::SwapchainInfo info;
    info.windowId = window->getWindowId();
    info.windowHandle = reinterpret_cast<void *>(window->getWindowHandle());
    info.vsyncMode = gfx::VsyncMode::ON;
    info.width = static_cast<uint32_t>(std::max(size.width, 1.F));
    info.height = static_cast<uint32_t>(std::max(size.height, 1.F));
    if (!info.windowHandle) {
        OX_LOGW("The main window has no native surface: frames are not shown");
        return;
    }
    _swapchain = device->createSwapchain(info);
    if (!_swapchain) {
        OX_LOGE("The main window got no swapchain");
        return;
    }
    _device = device;
}

void MainWindowPresenter::destroy() {
    if (_swapchain) {
        _device->forgetSwapchain(_swapchain);
        _swapchain->destroy();
        delete _swapchain;
    }
    _swapchain = nullptr;
    _device = nullptr;
}

void MainWindowPresenter::acquire() {
    if (_swapchain) _device->acquire(&_swapchain, 1);
}

void MainWindowPresenter::present() {
    const Root *root = Root::getInstance();
    const bool presentedByRoot = root && root->getPipeline() && !root->getCameraList().empty();
    if (_swapchain && !presentedByRoot) _device->present();
}

void MainWindowPresenter::resize(uint32_t windowId, uint32_t width, uint32_t height) {
    if (!_swapchain || windowId != _swapchain->getWindowId() || width == 0 || height == 0) return;
    _swapchain->resize(width, height, gfx::SurfaceTransform::IDENTITY);
}

} // namespace ox::internal
