#pragma once

#include "platform/interfaces/modules/IBattery.h"

namespace ox {

// A desktop is always on mains power as far as the game is concerned.
class Battery : public IBattery {
public:
    float getBatteryLevel() const override { return 1.0F; }
};

} // namespace ox
