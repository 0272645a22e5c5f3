#include "bindings/auto/jsb_gfx_conversions.h"

#include <new>

#include "base/Log.h"
#include "renderer/gfx-empty/EmptyDevice.h"

namespace ox::gfx::bind {

Device *deviceFor(const DeviceInfo &info) {
    if (Device *existing = Device::getInstance()) return existing;
    auto *device = new (std::nothrow) EmptyDevice();
    if (!device) return nullptr;
    device->addRef();
    if (!device->initialize(info)) {
        OX_LOGE("gfx: the no-op device did not start");
        device->release();
        return nullptr;
    }
    return device;
}

} // namespace ox::gfx::bind
