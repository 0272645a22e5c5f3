#pragma once

#include "platform/interfaces/OSInterface.h"

namespace ox {

class IVibrator : public OSInterface {
public:
    virtual void vibrate(float durationInSeconds) = 0;
};

} // namespace ox
