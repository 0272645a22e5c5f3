#pragma once

// Overlap tests between volumes, plane sides and frustum tests. Plane sides answer -1 (wholly
// on the negative side), 0 (wholly on the positive side) or 1 (touching or crossing). Frustum
// planes point inwards, so a volume is outside a plane when even its most positive point is
// below it. Culling runs these per object per frame: no allocation, no virtual calls, and the
// plain frustum tests are inline.

#include <cmath>

#include "core/geometry/AABB.h"
#include "core/geometry/Frustum.h"
#include "core/geometry/Sphere.h"

namespace ox::geometry {

class Capsule;
class OBB;

bool aabbWithAABB(const AABB &a, const AABB &b);
bool aabbWithOBB(const AABB &aabb, const OBB &obb);
int aabbPlane(const AABB &aabb, const Plane &plane);
bool aabbFrustumCompletelyInside(const AABB &aabb, const Frustum &frustum);
bool aabbFrustumAccurate(const AABB &aabb, const Frustum &frustum);

bool obbPoint(const OBB &obb, const Vec3 &point);
int obbPlane(const OBB &obb, const Plane &plane);
bool obbFrustum(const OBB &obb, const Frustum &frustum);
bool obbFrustumAccurate(const OBB &obb, const Frustum &frustum);
bool dynObbFrustum(const OBB &obb, const Frustum &frustum);
bool obbWithOBB(const OBB &a, const OBB &b);
bool obbCapsule(const OBB &obb, const Capsule &capsule);

bool sphereOBB(const Sphere &sphere, const OBB &obb);
int spherePlane(const Sphere &sphere, const Plane &plane);
bool sphereFrustumAccurate(const Sphere &sphere, const Frustum &frustum);
bool sphereWithSphere(const Sphere &a, const Sphere &b);
bool sphereAABB(const Sphere &sphere, const AABB &aabb);
bool sphereCapsule(const Sphere &sphere, const Capsule &capsule);
bool capsuleWithCapsule(const Capsule &a, const Capsule &b);

// Not outside any plane; conservative near the frustum's edges and corners.
inline bool aabbFrustum(const AABB &aabb, const Frustum &frustum) {
    const Vec3 &c = aabb.center;
    const Vec3 &h = aabb.halfExtents;
    for (const Plane *plane : frustum.planes) {
        const Vec3 &n = plane->n;
        const float r = h.x * std::fabs(n.x) + h.y * std::fabs(n.y) + h.z * std::fabs(n.z);
        if (n.dot(c) + r < plane->d) return false;
    }
    return true;
}

inline bool sphereFrustum(const Sphere &sphere, const Frustum &frustum) {
    for (const Plane *plane : frustum.planes) {
        const Vec3 &n = plane->n;
        if (n.dot(sphere._center) + std::sqrt(n.lengthSquared()) * sphere._radius < plane->d) return false;
    }
    return true;
}

// The accurate forms when the frustum's type asks for them.
inline bool dynAabbFrustum(const AABB &aabb, const Frustum &frustum) {
    return frustum.getType() == ShapeEnum::SHAPE_FRUSTUM_ACCURATE ? aabbFrustumAccurate(aabb, frustum) : aabbFrustum(aabb, frustum);
}

inline bool dynSphereFrustum(const Sphere &sphere, const Frustum &frustum) {
    return frustum.getType() == ShapeEnum::SHAPE_FRUSTUM_ACCURATE ? sphereFrustumAccurate(sphere, frustum)
                                                                  : sphereFrustum(sphere, frustum);
}

} // namespace ox::geometry
