#pragma once

#include "core/geometry/ShapeBase.h"
#include "math/Vec3.h"

namespace ox::geometry {

class Triangle final : public ShapeBase {
public:
    explicit Triangle(float ax = 0, float ay = 0, float az = 0, float bx = 1, float by = 0, float bz = 0, float cx = 0, float cy = 1,
                      float cz = 0)
    : ShapeBase(ShapeEnum::SHAPE_TRIANGLE), a(ax, ay, az), b(bx, by, bz), c(cx, cy, cz) {}

    static Triangle *create(float ax, float ay, float az, float bx, float by, float bz, float cx, float cy, float cz) {
        return newShape<Triangle>(ax, ay, az, bx, by, bz, cx, cy, cz);
    }
    static Triangle *clone(const Triangle &t) { return newShape<Triangle>(t); }
    static Triangle *copy(Triangle *out, const Triangle &t);
    static Triangle *set(Triangle *out, float ax, float ay, float az, float bx, float by, float bz, float cx, float cy, float cz);
    static Triangle *fromPoints(Triangle *out, const Vec3 &a, const Vec3 &b, const Vec3 &c);

    Vec3 a;
    Vec3 b;
    Vec3 c;
};

} // namespace ox::geometry
