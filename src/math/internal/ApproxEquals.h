#pragma once

#include <cmath>

namespace ox::math {

// Element by element: an infinite element never matches; otherwise the difference must be
// within precision * max(1, |a|, |b|) (NaN never is).
inline bool approxEqualArrays(const float *a, const float *b, int count, float precision) {
    for (int i = 0; i < count; ++i) {
        if (std::isinf(a[i]) || std::isinf(b[i])) {
            return false;
        }
        const float tolerance = precision * std::fmax(1.0F, std::fmax(std::fabs(a[i]), std::fabs(b[i])));
        if (!(std::fabs(a[i] - b[i]) <= tolerance)) {
            return false;
        }
    }
    return true;
}

} // namespace ox::math
