#pragma once

#include "math/Quaternion.h"

namespace ox::math {

// Upper 3x3 of the rotation matrix of q, column by column. q is not normalised first.
inline void rotationColumns(const Quaternion &q, float r[9]) {
    const float x = q.x;
    const float y = q.y;
    const float z = q.z;
    const float w = q.w;
    r[0] = 1.0F - 2.0F * (y * y + z * z);
    r[1] = 2.0F * (x * y + z * w);
    r[2] = 2.0F * (x * z - y * w);
    r[3] = 2.0F * (x * y - z * w);
    r[4] = 1.0F - 2.0F * (x * x + z * z);
    r[5] = 2.0F * (y * z + x * w);
    r[6] = 2.0F * (x * z + y * w);
    r[7] = 2.0F * (y * z - x * w);
    r[8] = 1.0F - 2.0F * (x * x + y * y);
}

} // namespace ox::math
