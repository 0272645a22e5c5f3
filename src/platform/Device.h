#pragma once

#include <cstdint>
#include <string>

#include "math/Vec4.h"
#include "platform/interfaces/modules/IAccelerometer.h"

namespace ox {

// Device queries for the script bindings: each finds its module on the platform and forwards.
// A missing module is logged and answers the zero value.
class Device {
public:
    static int getDPI();
    static float getDevicePixelRatio();
    static void setKeepScreenOn(bool keepScreenOn);
    static int getDeviceOrientation();
    static Vec4 getSafeAreaEdge();
    static void setAccelerometerEnabled(bool enabled);
    static void setAccelerometerInterval(float intervalInSeconds);
    static const IAccelerometer::MotionValue &getDeviceMotionValue();
    static std::string getDeviceModel();
    static void vibrate(float durationInSeconds);
    static float getBatteryLevel();
    static int getNetworkType();
};

} // namespace ox
