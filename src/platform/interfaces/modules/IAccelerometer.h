#pragma once

#include "platform/interfaces/OSInterface.h"

namespace ox {

class IAccelerometer : public OSInterface {
public:
    // Copied in this order into the script's motion array.
    struct MotionValue {
        float accelerationX{0.F};
        float accelerationY{0.F};
        float accelerationZ{0.F};
        float accelerationIncludingGravityX{0.F};
        float accelerationIncludingGravityY{0.F};
        float accelerationIncludingGravityZ{0.F};
        float rotationRateAlpha{0.F};
        float rotationRateBeta{0.F};
        float rotationRateGamma{0.F};
    };

    virtual void setAccelerometerEnabled(bool enabled) = 0;
    virtual void setAccelerometerInterval(float intervalInSeconds) = 0;
    virtual const MotionValue &getDeviceMotionValue() = 0;
};

} // namespace ox
