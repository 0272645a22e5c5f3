#include "math/MathUtil.h"

namespace ox {

void MathUtil::smooth(float *x, float target, float dt, float settleTime) {
    if (dt > 0.0F) {
        *x += (target - *x) * dt / (dt + settleTime);
    }
}

void MathUtil::smooth(float *x, float target, float dt, float upTime, float downTime) {
    smooth(x, target, dt, target - *x > 0.0F ? upTime : downTime);
}

} // namespace ox
