#pragma once

#include "platform/interfaces/modules/IAccelerometer.h"

namespace ox {

// A desktop has no motion sensor: the motion value stays all zero.
class Accelerometer : public IAccelerometer {
public:
    void setAccelerometerEnabled(bool /*enabled*/) override {}
    void setAccelerometerInterval(float /*intervalInSeconds*/) override {}
    const MotionValue &getDeviceMotionValue() override {
        static const MotionValue motionValue;
        return motionValue;
    }
};

} // namespace ox
