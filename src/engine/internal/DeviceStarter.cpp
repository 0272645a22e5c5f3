#include "engine/internal/DeviceStarter.h"

#include <atomic>
#include <chrono>

#include "base/ElapsedTime.h"
#include "base/Log.h"
#include "engine/internal/GraphicsDevice.h"
#include "gfx/device-manager/DeviceManager.h"
#include "gfx/base/DeviceBringUp.h"
#include "gfx/base/GFXDevice.h"

namespace ox::internal {

namespace {

std::atomic<DeviceFactory> gFactory{nullptr};
std::atomic<uint32_t> gWaitLimitMs{DEVICE_WAIT_LIMIT_MS};

// Started and taken on the main thread only.
DeviceStarter &earlyStarter() {
    static DeviceStarter starter;
    return starter;
}
bool gEarlyWaiting = false;

} // namespace

void setDeviceFactory(DeviceFactory factory) { gFactory.store(factory); }
void setDeviceWaitLimit(uint32_t ms) { gWaitLimitMs.store(ms != 0 ? ms : DEVICE_WAIT_LIMIT_MS); }

void DeviceStarter::startDevice(const gfx::DeviceInfo &info) {
    join();
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _awaitsWindow = true;
        _window = nullptr;
    }
    gfx::DeviceBringUpGate::begin(gWaitLimitMs.load());
    _thread = std::thread([this, info] { bringUp(info); });
}

void DeviceStarter::bringUp(gfx::DeviceInfo info) {
    gfx::DeviceBringUpGate::enterBringUpThread();
    const auto start = std::chrono::steady_clock::now();
    const DeviceFactory factory = gFactory.load();
    gfx::Device *device = factory ? factory(info) : gfx::DeviceManager::create(info);
    OX_LOGD("Start-up: graphics device made in %.1f ms", msSince(start));
    MainWindowPresenter *window = nullptr;
    {
        std::unique_lock<std::mutex> lock(_mutex);
        _windowGiven.wait(lock, [this] { return !_awaitsWindow; });
        window = _window;
    }
    if (window) {
        window->createFor(device);
        OX_LOGD("Start-up: main window swapchain ready %.1f ms after the device started", msSince(start));
    }
    _device = device;
    gfx::DeviceBringUpGate::end();
}

void DeviceStarter::handOverWindow(MainWindowPresenter *window) {
    const bool shown = window->describeWindow();
    gfx::DeviceBringUpGate::expect();
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _window = shown ? window : nullptr;
        _awaitsWindow = false;
    }
    _windowGiven.notify_all();
}

bool DeviceStarter::awaitsWindow() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _thread.joinable() && _awaitsWindow;
}

bool DeviceStarter::finish(gfx::Device **device) {
    *device = nullptr;
    if (!_thread.joinable()) return true;
    if (awaitsWindow() || !gfx::DeviceBringUpGate::wait()) return false;
    *device = join();
    return true;
}

gfx::Device *DeviceStarter::join() {
    if (!_thread.joinable()) return nullptr;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _awaitsWindow = false; // no window comes any more: the device is made without a swapchain
    }
    _windowGiven.notify_all();
    if (gfx::DeviceBringUpGate::pending()) OX_LOGW("Waiting for the graphics device to finish starting");
    _thread.join();
    gfx::Device *device = _device;
    _device = nullptr;
    return device;
}

void startEarlyDeviceStarter(const gfx::DeviceInfo &info) {
    if (gEarlyWaiting || earlyStarter().running()) return;
    earlyStarter().startDevice(info);
    gEarlyWaiting = true;
}

DeviceStarter *takeEarlyDeviceStarter() {
    if (!gEarlyWaiting) return nullptr;
    gEarlyWaiting = false;
    return &earlyStarter();
}

} // namespace ox::internal
