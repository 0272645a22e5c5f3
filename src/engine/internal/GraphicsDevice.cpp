#include "engine/internal/GraphicsDevice.h"

#include "base/Log.h"
#include "platform/BasePlatform.h"
#include "platform/interfaces/modules/ISystemWindowManager.h"
#include "gfx/base/GFXDevice.h"
#include "gfx/base/GFXSwapchain.h"

#include <algorithm>

namespace ox::internal {

namespace {

ISystemWindow *mainWindow() {
    auto *manager = BasePlatform::getPlatform()->getInterface<ISystemWindowManager>();
    return manager ? manager->getWindow(ISystemWindow::MAIN_WINDOW_ID) : nullptr;
}

} // namespace

void MainWindowPresenter::create(gfx::Device *device) {
    if (describeWindow()) createFor(device);
}

MainWindowPresenter::MainWindowPresenter() = default;
MainWindowPresenter::~MainWindowPresenter() = default;

bool MainWindowPresenter::describeWindow() {
    ISystemWindow *window = mainWindow();
    _info.reset();
    if (_swapchain || !window) return false;
    const Size size = window->getViewSize();
    auto info = std::make_unique<gfx::SwapchainInfo>();
    info->windowId = window->getWindowId();
    info->windowHandle = reinterpret_cast<void *>(window->getWindowHandle());
    info->vsyncMode = gfx::VsyncMode::ON;
    info->width = static_cast<uint32_t>(std::max(size.width, 1.F));
    info->height = static_cast<uint32_t>(std::max(size.height, 1.F));
    OX_WARN_FAIL_IF(!info->windowHandle, false, "The main window has no native surface: frames are not shown");
    _info = std::move(info);
    return true;
}

void MainWindowPresenter::createFor(gfx::Device *device) {
    if (_swapchain || !device || !_info) return;
    _swapchain = device->createSwapchain(*_info);
    _info.reset();
    OX_FAIL_IF(!_swapchain, , "The main window got no swapchain");
    _device = device;
}

void MainWindowPresenter::destroy() {
    if (_swapchain && !_yielded) {
        _device->forgetSwapchain(_swapchain);
        _swapchain->destroy();
        delete _swapchain;
    }
    _swapchain = nullptr;
    _device = nullptr;
    _yielded = false;
}

void MainWindowPresenter::acquire() {
    if (_swapchain && !_yielded) _device->acquire(&_swapchain, 1);
}

void MainWindowPresenter::present() {
    if (_swapchain && !_yielded) _device->present();
}

void MainWindowPresenter::resize(uint32_t windowId, uint32_t width, uint32_t height) {
    // A root holding the swapchain resizes it with its render window, whose framebuffer follows.
    if (!_swapchain || _yielded || windowId != _swapchain->getWindowId() || width == 0 || height == 0) return;
    _swapchain->resize(width, height, gfx::SurfaceTransform::IDENTITY);
}

gfx::Swapchain *MainWindowPresenter::yield(uint32_t windowId) {
    if (!_swapchain || _yielded || windowId != _swapchain->getWindowId()) return nullptr;
    _yielded = true;
    return _swapchain;
}

bool MainWindowPresenter::takeBack(gfx::Swapchain *swapchain) {
    if (!swapchain || swapchain != _swapchain || !_yielded) return false;
    _yielded = false;
    return true;
}

} // namespace ox::internal
