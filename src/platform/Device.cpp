#include "platform/Device.h"

#include <typeinfo>

#include "base/Log.h"
#include "platform/BasePlatform.h"
#include "platform/interfaces/modules/IBattery.h"
#include "platform/interfaces/modules/INetwork.h"
#include "platform/interfaces/modules/IScreen.h"
#include "platform/interfaces/modules/ISystem.h"
#include "platform/interfaces/modules/IVibrator.h"

namespace ox {

namespace {

template <typename T>
T *module() {
    T *found = BasePlatform::getPlatform()->getInterface<T>();
    if (!found) {
        OX_LOGE("Device: no %s module is registered", typeid(T).name());
    }
    return found;
}

} // namespace

int Device::getDPI() {
    auto *screen = module<IScreen>();
    return screen ? screen->getDPI() : 0;
}

float Device::getDevicePixelRatio() {
    auto *screen = module<IScreen>();
    return screen ? screen->getDevicePixelRatio() : 0.F;
}

void Device::setKeepScreenOn(bool keepScreenOn) {
    if (auto *screen = module<IScreen>()) {
        screen->setKeepScreenOn(keepScreenOn);
    }
}

int Device::getDeviceOrientation() {
    auto *screen = module<IScreen>();
    return screen ? static_cast<int>(screen->getDeviceOrientation()) : 0;
}

Vec4 Device::getSafeAreaEdge() {
    auto *screen = module<IScreen>();
    return screen ? screen->getSafeAreaEdge() : Vec4(0.F, 0.F, 0.F, 0.F);
}

void Device::setAccelerometerEnabled(bool enabled) {
    if (auto *accelerometer = module<IAccelerometer>()) {
        accelerometer->setAccelerometerEnabled(enabled);
    }
}

void Device::setAccelerometerInterval(float intervalInSeconds) {
    if (auto *accelerometer = module<IAccelerometer>()) {
        accelerometer->setAccelerometerInterval(intervalInSeconds);
    }
}

const IAccelerometer::MotionValue &Device::getDeviceMotionValue() {
    static const IAccelerometer::MotionValue none;
    auto *accelerometer = module<IAccelerometer>();
    return accelerometer ? accelerometer->getDeviceMotionValue() : none;
}

std::string Device::getDeviceModel() {
    auto *system = module<ISystem>();
    return system ? system->getDeviceModel() : std::string();
}

void Device::vibrate(float durationInSeconds) {
    if (auto *vibrator = module<IVibrator>()) {
        vibrator->vibrate(durationInSeconds);
    }
}

float Device::getBatteryLevel() {
    auto *battery = module<IBattery>();
    return battery ? battery->getBatteryLevel() : 0.F;
}

int Device::getNetworkType() {
    auto *network = module<INetwork>();
    return network ? static_cast<int>(network->getNetworkType()) : 0;
}

} // namespace ox
