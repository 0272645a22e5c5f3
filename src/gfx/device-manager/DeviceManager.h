#pragma once

// Which graphics device the process runs: Metal where it starts, the no-op device otherwise.
// The engine and script's `gfx.DeviceManager` both choose through here.

namespace ox::gfx {

class Device;
struct DeviceInfo;

class DeviceManager {
public:
    // The Metal device, wrapped in the device agent (replayed on a render thread) while
    // `Device::isSupportDetachDeviceThread` is set, initialised with `info`. True with the
    // device in `out`; false with nothing left behind.
    static bool createMetalDevice(const DeviceInfo &info, Device **out);
    // The same for the no-op device, which is never wrapped.
    static bool createEmptyDevice(const DeviceInfo &info, Device **out);
    // Metal first; when it cannot start (e.g. no Vulkan driver), detaching is switched off and
    // the no-op device is made. Null when neither starts. Logs the device it chose.
    static Device *create(const DeviceInfo &info);
};

} // namespace ox::gfx
