#pragma once

#include "core/geometry/ShapeBase.h"
#include "math/Vec3.h"

namespace ox::geometry {

// A half line o + t * d. The direction is stored as given; only fromPoints normalises it.
class Ray final : public ShapeBase {
public:
    explicit Ray(float ox = 0, float oy = 0, float oz = 0, float dx = 0, float dy = 0, float dz = -1)
    : ShapeBase(ShapeEnum::SHAPE_RAY), o(ox, oy, oz), d(dx, dy, dz) {}

    static Ray *create(float ox, float oy, float oz, float dx, float dy, float dz) { return newShape<Ray>(ox, oy, oz, dx, dy, dz); }
    static Ray *clone(const Ray &a) { return newShape<Ray>(a); }
    static Ray *copy(Ray *out, const Ray &a);
    static Ray *set(Ray *out, float ox, float oy, float oz, float dx, float dy, float dz);
    static Ray *fromPoints(Ray *out, const Vec3 &origin, const Vec3 &lookAt);

    // The point at distance along the normalised direction.
    void computeHit(Vec3 *out, float distance) const;

    Vec3 o;
    Vec3 d;
};

} // namespace ox::geometry
