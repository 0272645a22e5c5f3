#pragma once

#include "platform/interfaces/modules/IVibrator.h"

namespace ox {

class Vibrator : public IVibrator {
public:
    void vibrate(float /*durationInSeconds*/) override {}
};

} // namespace ox
