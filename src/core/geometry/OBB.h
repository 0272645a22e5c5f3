#pragma once

#include "core/geometry/ShapeBase.h"
#include "math/Mat3.h"
#include "math/Vec3.h"

namespace ox::geometry {

// An oriented box: the columns of orientation are its unit axes.
class OBB final : public ShapeBase {
public:
    OBB() : ShapeBase(ShapeEnum::SHAPE_OBB) {}

    Vec3 axis(int i) const { return {orientation.m[3 * i], orientation.m[3 * i + 1], orientation.m[3 * i + 2]}; }
    float halfExtent(int i) const { return i == 0 ? halfExtents.x : (i == 1 ? halfExtents.y : halfExtents.z); }

    Vec3 center;
    Vec3 halfExtents{1, 1, 1};
    Mat3 orientation;
};

} // namespace ox::geometry
