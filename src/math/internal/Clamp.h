#pragma once

namespace ox::math {

// The vectors' clamp rule: below min becomes min, then above max becomes max, so max wins
// when min > max, and NaN passes through.
inline float clampComponent(float value, float min, float max) {
    if (value < min) {
        value = min;
    }
    if (value > max) {
        value = max;
    }
    return value;
}

} // namespace ox::math
