#pragma once

// The engine's graphics device and the main window's swapchain, made on a thread of their own:
// the device from the start of the game's start-up, while the main thread opens the window; the
// swapchain once the engine hands over the window, while the main thread starts the script
// engine and evaluates the start-up scripts.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace ox::gfx {
class Device;
struct DeviceInfo;
} // namespace ox::gfx

namespace ox::internal {

class MainWindowPresenter;

// How long script or the first frame waits for the device before going on without it.
constexpr uint32_t DEVICE_WAIT_LIMIT_MS = 10000;

// What makes the device: DeviceManager::create unless a test holds it back. Null restores it.
using DeviceFactory = gfx::Device *(*)(const gfx::DeviceInfo &);
void setDeviceFactory(DeviceFactory factory);
// The wait limit of the bring-ups started from now on (tests shorten it); 0 restores the default.
void setDeviceWaitLimit(uint32_t ms);

class DeviceStarter {
public:
    DeviceStarter() = default;
    DeviceStarter(const DeviceStarter &) = delete;
    DeviceStarter &operator=(const DeviceStarter &) = delete;
    ~DeviceStarter() { join(); }

    // Starts making the device on the bring-up thread. Until the window is handed over, other
    // threads see no device (as before one was made).
    void startDevice(const gfx::DeviceInfo &info);
    // Reads the main window here; the bring-up thread makes its swapchain once the device is
    // made. From now on Device::getInstance() waits for both on other threads.
    void handOverWindow(MainWindowPresenter *window);
    bool awaitsWindow() const;
    // Waits within the limit; true when the bring-up is over, with its device (null when none
    // could start) handed over in `*device`. False while it still runs past the limit.
    bool finish(gfx::Device **device);
    // Waits without a limit (before the window is destroyed); the device not handed over yet.
    // A device still waiting for the window gets none.
    gfx::Device *join();
    bool running() const { return _thread.joinable(); }

private:
    void bringUp(gfx::DeviceInfo info);

    std::thread _thread;
    mutable std::mutex _mutex;
    std::condition_variable _windowGiven;
    bool _awaitsWindow{false};
    MainWindowPresenter *_window{nullptr}; // set with _awaitsWindow cleared; null: no swapchain
    gfx::Device *_device{nullptr};
};

// The bring-up the program starts first thing, before its platform and application exist (while
// the window system opens and the application, its engine and the window are made). Once started, the first taker gets it (null when none was
// started or it was taken); an untaken one is joined at exit.
void startEarlyDeviceStarter(const gfx::DeviceInfo &info);
DeviceStarter *takeEarlyDeviceStarter();

} // namespace ox::internal
