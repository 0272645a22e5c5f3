#include "engine/internal/GraphicsDevice.h"

#include "base/Log.h"
#include "core/Root.h"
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
    // The root presents only frames of its own swapchains; one that drew into off-screen windows
    // alone left this one for the program to present.
    const bool presentedByRoot =
        root && root->getPipeline() && !root->getCameraList().empty() && !root->getSwapchains().empty();
    if (_swapchain && !presentedByRoot) _device->present();
}

void MainWindowPresenter::resize(uint32_t windowId, uint32_t width, uint32_t height) {
    if (!_swapchain || windowId != _swapchain->getWindowId() || width == 0 || height == 0) return;
    _swapchain->resize(width, height, gfx::SurfaceTransform::IDENTITY);
}

} // namespace ox::internal
