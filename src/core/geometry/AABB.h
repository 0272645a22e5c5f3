#pragma once

#include <vector>

#include "core/geometry/ShapeBase.h"
#include "math/Vec3.h"

namespace ox {
class Mat4;
}

namespace ox::geometry {

class Frustum;
class Plane;
class Sphere;

// An axis-aligned box spanning center - halfExtents to center + halfExtents.
class AABB final : public ShapeBase {
public:
    AABB() : ShapeBase(ShapeEnum::SHAPE_AABB) {}
    AABB(float px, float py, float pz, float hw, float hh, float hl)
    : ShapeBase(ShapeEnum::SHAPE_AABB), center(px, py, pz), halfExtents(hw, hh, hl) {}

    static AABB *fromPoints(const Vec3 &minPos, const Vec3 &maxPos, AABB *out);
    static AABB *merge(AABB *out, const AABB &a, const AABB &b);
    static void transformExtentM4(Vec3 *out, const Vec3 &extent, const Mat4 &m);
    static Sphere *toBoundingSphere(Sphere *out, const AABB &a);

    void merge(const AABB &other);
    void merge(const Vec3 &point);
    void merge(const std::vector<Vec3> &points);
    void merge(const Frustum &frustum);
    void set(const Vec3 &centerVal, const Vec3 &halfExtentVal);
    void getBoundary(Vec3 *minPos, Vec3 *maxPos) const;
    void transform(const Mat4 &m, AABB *out) const;
    bool contain(const Vec3 &point) const;

    bool aabbAabb(const AABB &other) const;
    int aabbPlane(const Plane &plane) const;
    bool aabbFrustum(const Frustum &frustum) const;

    Vec3 center;
    Vec3 halfExtents{1, 1, 1};
    // Cleared by owners that keep a box slot before anything has filled it.
    bool valid{true};
};

} // namespace ox::geometry
