#pragma once

#include "platform/interfaces/OSInterface.h"

namespace ox {

class IBattery : public OSInterface {
public:
    virtual float getBatteryLevel() const = 0;
};

} // namespace ox
