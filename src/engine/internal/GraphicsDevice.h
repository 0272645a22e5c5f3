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

// The swapchain of the main window while no root draws there: every frame acquires it at the
// start and presents it at the end, so the window shows what the tick drew. A root making a render
// window for the main window takes the swapchain over (the window keeps one swapchain, presented
// once a frame, by the root's frame); until the root gives it back this presenter leaves it alone.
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
    // Destroys the swapchain unless a root holds it (that root destroys it then).
    void destroy();
    void acquire();
    void present();
    void resize(uint32_t windowId, uint32_t width, uint32_t height);
    // The main window's swapchain, also while a root holds it.
    gfx::Swapchain *swapchain() const { return _swapchain; }

    // Hands the swapchain to a root drawing into window `windowId`: null when it is not the main
    // window's or is held already.
    gfx::Swapchain *yield(uint32_t windowId);
    // Takes back what yield handed out; false for any other swapchain.
    bool takeBack(gfx::Swapchain *swapchain);
    bool yielded() const { return _yielded; }

private:
    gfx::Device *_device{nullptr};
    gfx::Swapchain *_swapchain{nullptr};
    std::unique_ptr<gfx::SwapchainInfo> _info; // the window described, until its swapchain is made
    bool _yielded{false};                       // a root holds the swapchain
};

} // namespace ox::internal
