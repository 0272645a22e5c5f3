#include "core/geometry/Volume.h"

#include <algorithm>
#include <array>

#include "core/geometry/Capsule.h"
#include "core/geometry/Intersect.h"
#include "core/geometry/OBB.h"
#include "math/Math.h"

namespace ox::geometry {

namespace {

using Corners = std::array<Vec3, 8>;

Vec3 cross(const Vec3 &a, const Vec3 &b) {
    Vec3 r;
    Vec3::cross(a, b, &r);
    return r;
}

float obbRadius(const OBB &obb, const Vec3 &n) {
    return std::fabs(n.dot(obb.axis(0))) * obb.halfExtents.x + std::fabs(n.dot(obb.axis(1))) * obb.halfExtents.y +
           std::fabs(n.dot(obb.axis(2))) * obb.halfExtents.z;
}

float aabbRadius(const AABB &aabb, const Vec3 &n) {
    const Vec3 &h = aabb.halfExtents;
    return h.x * std::fabs(n.x) + h.y * std::fabs(n.y) + h.z * std::fabs(n.z);
}

int planeSide(float dot, float r, float d) {
    if (dot + r < d) return -1;
    if (dot - r <= d) return 1;
    return 0;
}

// The frustum lies beyond one of the volume's faces: along some axis all eight vertices,
// taken relative to the centre, are above +h or all below -h.
template <typename AxisOf>
bool frustumBeyondFace(const Frustum &frustum, const Vec3 &center, const float (&h)[3], AxisOf axisOf) {
    for (int axis = 0; axis < 3; ++axis) {
        const Vec3 u = axisOf(axis);
        int above = 0;
        int below = 0;
        for (const Vec3 &v : frustum.vertices) {
            const float p = (v - center).dot(u);
            above += p > h[axis] ? 1 : 0;
            below += p < -h[axis] ? 1 : 0;
        }
        if (above == 8 || below == 8) return true;
    }
    return false;
}

// The plane pass of the accurate tests: false when outside a plane; touched tells whether any
// plane touches or crosses the volume.
template <typename RadiusOf>
bool insideAllPlanes(const Frustum &frustum, const Vec3 &center, RadiusOf radiusOf, bool *touched) {
    *touched = false;
    for (const Plane *plane : frustum.planes) {
        const float dot = plane->n.dot(center);
        const float r = radiusOf(plane->n);
        if (dot + r < plane->d) return false;
        if (dot - r <= plane->d) *touched = true;
    }
    return true;
}

Corners aabbCorners(const AABB &aabb) {
    const Vec3 lo = aabb.center - aabb.halfExtents;
    const Vec3 hi = aabb.center + aabb.halfExtents;
    return {Vec3{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z},
            {lo.x, lo.y, hi.z},     {hi.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}};
}

Corners obbCorners(const OBB &obb) {
    const Vec3 u0 = obb.axis(0) * obb.halfExtents.x;
    const Vec3 u1 = obb.axis(1) * obb.halfExtents.y;
    const Vec3 u2 = obb.axis(2) * obb.halfExtents.z;
    Corners corners;
    for (int i = 0; i < 8; ++i) {
        corners[i] = obb.center + u0 * ((i & 1) ? 1.0F : -1.0F) + u1 * ((i & 2) ? 1.0F : -1.0F) + u2 * ((i & 4) ? 1.0F : -1.0F);
    }
    return corners;
}

struct Interval {
    float min;
    float max;
};

Interval project(const Corners &corners, const Vec3 &axis) {
    Interval iv{axis.dot(corners[0]), axis.dot(corners[0])};
    for (int i = 1; i < 8; ++i) {
        const float p = axis.dot(corners[i]);
        iv.min = std::min(iv.min, p);
        iv.max = std::max(iv.max, p);
    }
    return iv;
}

// Separating-axis test over both boxes' axes and their nine cross products.
bool boxesOverlap(const Corners &a, const Vec3 (&axesA)[3], const Corners &b, const Vec3 (&axesB)[3]) {
    Vec3 axes[15];
    for (int i = 0; i < 3; ++i) {
        axes[i] = axesA[i];
        axes[3 + i] = axesB[i];
        for (int j = 0; j < 3; ++j) axes[6 + 3 * i + j] = cross(axesA[i], axesB[j]);
    }
    for (const Vec3 &axis : axes) {
        const Interval ia = project(a, axis);
        const Interval ib = project(b, axis);
        if (ia.min > ib.max || ib.min > ia.max) return false;
    }
    return true;
}

void obbAxes(const OBB &obb, Vec3 (&axes)[3]) {
    for (int i = 0; i < 3; ++i) axes[i] = obb.axis(i);
}

bool pointWithin(const Vec3 &center, const Vec3 &closest, float radius) { return (center - closest).lengthSquared() < radius * radius; }

} // namespace

bool aabbWithAABB(const AABB &a, const AABB &b) {
    const Vec3 aMin = a.center - a.halfExtents;
    const Vec3 aMax = a.center + a.halfExtents;
    const Vec3 bMin = b.center - b.halfExtents;
    const Vec3 bMax = b.center + b.halfExtents;
    return aMin.x <= bMax.x && aMax.x >= bMin.x && aMin.y <= bMax.y && aMax.y >= bMin.y && aMin.z <= bMax.z && aMax.z >= bMin.z;
}

bool aabbWithOBB(const AABB &aabb, const OBB &obb) {
    const Vec3 worldAxes[3] = {Vec3::UNIT_X, Vec3::UNIT_Y, Vec3::UNIT_Z};
    Vec3 axes[3];
    obbAxes(obb, axes);
    return boxesOverlap(aabbCorners(aabb), worldAxes, obbCorners(obb), axes);
}

int aabbPlane(const AABB &aabb, const Plane &plane) { return planeSide(plane.n.dot(aabb.center), aabbRadius(aabb, plane.n), plane.d); }

bool aabbFrustumCompletelyInside(const AABB &aabb, const Frustum &frustum) {
    for (const Plane *plane : frustum.planes) {
        if (!(plane->d < plane->n.dot(aabb.center) - aabbRadius(aabb, plane->n))) return false;
    }
    return true;
}

bool aabbFrustumAccurate(const AABB &aabb, const Frustum &frustum) {
    bool touched = false;
    if (!insideAllPlanes(frustum, aabb.center, [&](const Vec3 &n) { return aabbRadius(aabb, n); }, &touched)) return false;
    if (!touched) return true;
    const float h[3] = {aabb.halfExtents.x, aabb.halfExtents.y, aabb.halfExtents.z};
    const Vec3 worldAxes[3] = {Vec3::UNIT_X, Vec3::UNIT_Y, Vec3::UNIT_Z};
    return !frustumBeyondFace(frustum, aabb.center, h, [&](int i) { return worldAxes[i]; });
}

bool obbPoint(const OBB &obb, const Vec3 &point) {
    const Vec3 p = point - obb.center;
    for (int i = 0; i < 3; ++i) {
        if (!(std::fabs(p.dot(obb.axis(i))) < obb.halfExtent(i))) return false;
    }
    return true;
}

int obbPlane(const OBB &obb, const Plane &plane) { return planeSide(plane.n.dot(obb.center), obbRadius(obb, plane.n), plane.d); }

bool obbFrustum(const OBB &obb, const Frustum &frustum) {
    for (const Plane *plane : frustum.planes) {
        if (plane->n.dot(obb.center) + obbRadius(obb, plane->n) < plane->d) return false;
    }
    return true;
}

bool obbFrustumAccurate(const OBB &obb, const Frustum &frustum) {
    bool touched = false;
    if (!insideAllPlanes(frustum, obb.center, [&](const Vec3 &n) { return obbRadius(obb, n); }, &touched)) return false;
    if (!touched) return true;
    const float h[3] = {obb.halfExtents.x, obb.halfExtents.y, obb.halfExtents.z};
    return !frustumBeyondFace(frustum, obb.center, h, [&](int i) { return obb.axis(i); });
}

bool dynObbFrustum(const OBB &obb, const Frustum &frustum) {
    return frustum.getType() == ShapeEnum::SHAPE_FRUSTUM_ACCURATE ? obbFrustumAccurate(obb, frustum) : obbFrustum(obb, frustum);
}

bool obbWithOBB(const OBB &a, const OBB &b) {
    Vec3 axesA[3];
    Vec3 axesB[3];
    obbAxes(a, axesA);
    obbAxes(b, axesB);
    return boxesOverlap(obbCorners(a), axesA, obbCorners(b), axesB);
}

bool obbCapsule(const OBB &obb, const Capsule &capsule) {
    const Vec3 &a = capsule.ellipseCenter0;
    const Vec3 &b = capsule.ellipseCenter1;
    const float r = capsule.radius;
    if ((a - b).lengthSquared() == 0) {
        Vec3 closest;
        ptPointObb(&closest, a, obb);
        return pointWithin(a, closest, r);
    }
    const Vec3 axis = (a - b).getNormalized();
    const Vec3 axes[8] = {obb.axis(0),
                          obb.axis(1),
                          obb.axis(2),
                          (capsule.center - obb.center).getNormalized(),
                          axis,
                          cross(obb.axis(0), axis),
                          cross(obb.axis(1), axis),
                          cross(obb.axis(2), axis)};
    const Corners corners = obbCorners(obb);
    for (const Vec3 &l : axes) {
        const Interval box = project(corners, l);
        const float pa = l.dot(a);
        const float pb = l.dot(b);
        const float capMin = std::min(pa, pb) - r;
        const float capMax = std::max(pa, pb) + r;
        if (capMin > box.max || box.min > capMax) return false;
    }
    return true;
}

bool sphereOBB(const Sphere &sphere, const OBB &obb) {
    Vec3 closest;
    ptPointObb(&closest, sphere._center, obb);
    return pointWithin(sphere._center, closest, sphere._radius);
}

int spherePlane(const Sphere &sphere, const Plane &plane) {
    return planeSide(plane.n.dot(sphere._center), plane.n.length() * sphere._radius, plane.d);
}

bool sphereFrustumAccurate(const Sphere &sphere, const Frustum &frustum) {
    for (int i = 0; i < 6; ++i) {
        const Plane &plane = frustum.plane(i);
        const float dot = plane.n.dot(sphere._center);
        if (dot + sphere._radius < plane.d) return false;
        if (dot - sphere._radius <= plane.d) {
            const Vec3 q = sphere._center + plane.n * sphere._radius;
            const int opposite = i ^ 1;
            for (int j = 0; j < 6; ++j) {
                if (j == i || j == opposite) continue;
                const Plane &other = frustum.plane(j);
                if (other.n.dot(q) < other.d) return false;
            }
        }
    }
    return true;
}

bool sphereWithSphere(const Sphere &a, const Sphere &b) {
    const float r = a._radius + b._radius;
    return (a._center - b._center).lengthSquared() < r * r;
}

bool sphereAABB(const Sphere &sphere, const AABB &aabb) {
    Vec3 closest;
    ptPointAabb(&closest, sphere._center, aabb);
    return pointWithin(sphere._center, closest, sphere._radius);
}

bool sphereCapsule(const Sphere &sphere, const Capsule &capsule) {
    const Vec3 &a = capsule.ellipseCenter0;
    const Vec3 ab = capsule.ellipseCenter1 - a;
    const float abSq = ab.lengthSquared();
    Vec3 q;
    if (abSq == 0) {
        q = capsule.center;
    } else {
        const float t = (sphere._center - a).dot(ab) / abSq;
        q = t < 0 ? a : (t > 1 ? capsule.ellipseCenter1 : a + ab * t);
    }
    return pointWithin(sphere._center, q, sphere._radius + capsule.radius);
}

bool capsuleWithCapsule(const Capsule &c1, const Capsule &c2) {
    const Vec3 u = c1.ellipseCenter1 - c1.ellipseCenter0;
    const Vec3 v = c2.ellipseCenter1 - c2.ellipseCenter0;
    const Vec3 w = c1.ellipseCenter0 - c2.ellipseCenter0;
    const float a = u.dot(u);
    const float b = u.dot(v);
    const float c = v.dot(v);
    const float dd = u.dot(w);
    const float e = v.dot(w);
    const float det = a * c - b * b;
    float sN;
    float sD;
    float tN;
    float tD;
    if (det < math::EPSILON) {
        sN = 0;
        sD = 1;
        tN = e;
        tD = c;
    } else {
        sD = det;
        tD = det;
        sN = b * e - c * dd;
        tN = a * e - b * dd;
        if (sN < 0) {
            sN = 0;
            tN = e;
            tD = c;
        } else if (sN > sD) {
            sN = sD;
            tN = e + b;
            tD = c;
        }
    }
    if (tN < 0) {
        tN = 0;
        if (-dd < 0) {
            sN = 0;
        } else if (-dd > a) {
            sN = sD;
        } else {
            sN = -dd;
            sD = a;
        }
    } else if (tN > tD) {
        tN = tD;
        const float k = b - dd;
        if (k < 0) {
            sN = 0;
        } else if (k > a) {
            sN = sD;
        } else {
            sN = k;
            sD = a;
        }
    }
    const float sc = std::fabs(sN) < math::EPSILON ? 0 : sN / sD;
    const float tc = std::fabs(tN) < math::EPSILON ? 0 : tN / tD;
    const Vec3 dp = w + u * sc - v * tc;
    return pointWithin(dp, Vec3::ZERO, c1.radius + c2.radius);
}

} // namespace ox::geometry
