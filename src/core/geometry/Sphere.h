#pragma once

#include <vector>

#include "core/geometry/ShapeBase.h"
#include "math/Vec3.h"

namespace ox {
class Mat4;
class Quaternion;
} // namespace ox

namespace ox::geometry {

class AABB;
class Frustum;
class Plane;

// A negative radius marks an empty sphere, which the first merged point replaces.
class Sphere final : public ShapeBase {
public:
    Sphere() : ShapeBase(ShapeEnum::SHAPE_SPHERE) {}
    Sphere(float cx, float cy, float cz, float radius) : ShapeBase(ShapeEnum::SHAPE_SPHERE), _radius(radius), _center(cx, cy, cz) {}

    static Sphere *create(float cx, float cy, float cz, float radius) { return newShape<Sphere>(cx, cy, cz, radius); }
    static Sphere *clone(const Sphere &s) { return newShape<Sphere>(s); }
    static Sphere *copy(Sphere *out, const Sphere &s);
    static Sphere *set(Sphere *out, float cx, float cy, float cz, float radius);
    static Sphere *fromPoints(Sphere *out, const Vec3 &minPos, const Vec3 &maxPos);
    // The growth needed to hold point is measured from s and added to out.
    static Sphere *mergePoint(Sphere *out, const Sphere &s, const Vec3 &point);
    static Sphere *mergeAABB(Sphere *out, const Sphere &s, const AABB &a);

    void mergePoint(const Vec3 &point);
    void mergeAABB(const AABB &a);
    void mergeFrustum(const Frustum &frustum);
    // Replaces the sphere by one around the points; an empty list changes nothing.
    void merge(const std::vector<Vec3> &points);
    void define(const AABB &a);
    void getBoundary(Vec3 *minPos, Vec3 *maxPos) const;
    void transform(const Mat4 &m, const Vec3 &pos, const Quaternion &rot, const Vec3 &scale, Sphere *out) const;

    int intersect(const Plane &plane) const;
    bool intersect(const Frustum &frustum) const;
    int spherePlane(const Plane &plane) const;
    bool sphereFrustum(const Frustum &frustum) const;

    float getRadius() const { return _radius; }
    void setRadius(float radius) { _radius = radius; }
    const Vec3 &getCenter() const { return _center; }
    void setCenter(const Vec3 &center) { _center = center; }

    float _radius{-1};
    Vec3 _center;
};

} // namespace ox::geometry
