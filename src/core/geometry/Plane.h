#pragma once

#include "core/geometry/ShapeBase.h"
#include "math/Vec3.h"

namespace ox {
class Mat4;
}

namespace ox::geometry {

// The points p with n.p = d; the signed distance n.p - d is positive on the normal's side.
class Plane final : public ShapeBase {
public:
    Plane() : ShapeBase(ShapeEnum::SHAPE_PLANE) {}
    Plane(float nx, float ny, float nz, float d) : ShapeBase(ShapeEnum::SHAPE_PLANE), n(nx, ny, nz), d(d) {}

    static Plane *create(float nx, float ny, float nz, float d) { return newShape<Plane>(nx, ny, nz, d); }
    static Plane *clone(const Plane &p) { return newShape<Plane>(p); }
    static Plane *copy(Plane *out, const Plane &p);
    static Plane *set(Plane *out, float nx, float ny, float nz, float d);
    static Plane *fromPoints(Plane *out, const Vec3 &a, const Vec3 &b, const Vec3 &c);
    static Plane *fromNormalAndPoint(Plane *out, const Vec3 &normal, const Vec3 &point);
    static Plane *normalize(Plane *out, const Plane &p);

    Plane clone() const { return {n.x, n.y, n.z, d}; }
    void define(const Vec3 &a, const Vec3 &b, const Vec3 &c);
    void define(const Vec3 &normal, const Vec3 &point);
    float distance(const Vec3 &point) const { return n.dot(point) - d; }
    void transform(const Mat4 &m);

    Vec3 n{0, 1, 0};
    float d{0};
};

} // namespace ox::geometry
