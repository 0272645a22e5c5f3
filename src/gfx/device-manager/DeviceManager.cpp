#include "gfx/device-manager/DeviceManager.h"

#include <new>

#include "base/Log.h"
#include "gfx/agent/DeviceAgent.h"
#include "gfx/base/GFXDevice.h"
#include "gfx/empty/EmptyDevice.h"
#include "gfx/metal/MTLDevice.h"

namespace ox::gfx {

namespace {

// Initialises `device` into `out`, or deletes it (and what it wraps).
bool started(Device *device, const DeviceInfo &info, Device **out) {
    *out = nullptr;
    if (!device) return false;
    if (!device->initialize(info)) {
        delete device;
        return false;
    }
    *out = device;
    return true;
}

} // namespace

bool DeviceManager::createMetalDevice(const DeviceInfo &info, Device **out) {
    Device *metal = new (std::nothrow) OXMTLDevice();
    if (!metal || !Device::isSupportDetachDeviceThread) return started(metal, info, out);
    Device *agent = new (std::nothrow) DeviceAgent(metal);
    if (!agent) {
        delete metal;
        *out = nullptr;
        return false;
    }
    return started(agent, info, out);
}

bool DeviceManager::createEmptyDevice(const DeviceInfo &info, Device **out) {
    return started(new (std::nothrow) EmptyDevice(), info, out);
}

Device *DeviceManager::create(const DeviceInfo &info) {
    Device *device = nullptr;
    if (createMetalDevice(info, &device)) {
        OX_LOGI("Graphics device: Metal on %s, called from the %s thread", device->getRenderer().c_str(),
                Device::isSupportDetachDeviceThread ? "render" : "main");
        return device;
    }
    Device::isSupportDetachDeviceThread = false;
    if (createEmptyDevice(info, &device)) {
        OX_LOGW("Graphics device: no-op (the Metal device could not start)");
    } else {
        OX_LOGE("Graphics device: none could start");
    }
    return device;
}

} // namespace ox::gfx
