#pragma once

// What the engine's graphics device shows in the main window.

#include <cstdint>
#include <memory>

namespace ox::gfx {
class Device;
class Swapchain;
struct SwapchainInfo;
} // namespace ox::gfx

namespace ox::internal {

// A swapchain on the main window: every frame acquires it, and a frame that the scene root did
// not present is presented at its end, so the window shows what was drawn.
class MainWindowPresenter {
public:
    MainWindowPresenter();
    ~MainWindowPresenter();
    MainWindowPresenter(const MainWindowPresenter &) = delete;
    MainWindowPresenter &operator=(const MainWindowPresenter &) = delete;

    // Makes the swapchain when the device and the main window exist and none is made yet.
    void create(gfx::Device *device);
    // The same in two steps: the window is read on the main thread, the swapchain may then be
    // made on another one. False when there is no window to show frames in.
    bool describeWindow();
    void createFor(gfx::Device *device);
    void destroy();
    void acquire();
    // Presents unless the scene root rendered (and so presented) this frame.
    void present();
    void resize(uint32_t windowId, uint32_t width, uint32_t height);
    gfx::Swapchain *swapchain() const { return _swapchain; }

private:
    gfx::Device *_device{nullptr};
    gfx::Swapchain *_swapchain{nullptr};
    std::unique_ptr<gfx::SwapchainInfo> _info; // the window described, until its swapchain is made
};

} // namespace ox::internal
