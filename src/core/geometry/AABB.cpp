#include "core/geometry/AABB.h"

#include <cmath>

#include "core/geometry/Frustum.h"
#include "core/geometry/Sphere.h"
#include "core/geometry/Volume.h"
#include "math/Mat4.h"

namespace ox::geometry {

AABB *AABB::fromPoints(const Vec3 &minPos, const Vec3 &maxPos, AABB *out) {
    out->center = (minPos + maxPos) * 0.5F;
    out->halfExtents = (maxPos - minPos) * 0.5F;
    return out;
}

AABB *AABB::merge(AABB *out, const AABB &a, const AABB &b) {
    Vec3 aMin;
    Vec3 aMax;
    Vec3 bMin;
    Vec3 bMax;
    a.getBoundary(&aMin, &aMax);
    b.getBoundary(&bMin, &bMax);
    Vec3 lower;
    Vec3 upper;
    Vec3::min(aMin, bMin, &lower);
    Vec3::max(aMax, bMax, &upper);
    return fromPoints(lower, upper, out);
}

void AABB::transformExtentM4(Vec3 *out, const Vec3 &extent, const Mat4 &m) {
    const float *e = m.m;
    out->set(std::fabs(e[0]) * extent.x + std::fabs(e[4]) * extent.y + std::fabs(e[8]) * extent.z,
             std::fabs(e[1]) * extent.x + std::fabs(e[5]) * extent.y + std::fabs(e[9]) * extent.z,
             std::fabs(e[2]) * extent.x + std::fabs(e[6]) * extent.y + std::fabs(e[10]) * extent.z);
}

Sphere *AABB::toBoundingSphere(Sphere *out, const AABB &a) {
    out->_center = a.center;
    out->_radius = a.halfExtents.length();
    return out;
}

void AABB::merge(const AABB &other) { merge(this, *this, other); }

void AABB::merge(const Vec3 &point) {
    Vec3 lower;
    Vec3 upper;
    getBoundary(&lower, &upper);
    Vec3::min(lower, point, &lower);
    Vec3::max(upper, point, &upper);
    center = (lower + upper) * 0.5F;
    halfExtents = upper - center;
}

void AABB::merge(const std::vector<Vec3> &points) {
    for (const Vec3 &p : points) merge(p);
}

void AABB::merge(const Frustum &frustum) {
    for (const Vec3 &v : frustum.vertices) merge(v);
}

void AABB::set(const Vec3 &centerVal, const Vec3 &halfExtentVal) {
    center = centerVal;
    halfExtents = halfExtentVal;
}

void AABB::getBoundary(Vec3 *minPos, Vec3 *maxPos) const {
    *minPos = center - halfExtents;
    *maxPos = center + halfExtents;
}

void AABB::transform(const Mat4 &m, AABB *out) const {
    Vec3 newCenter;
    Vec3::transformMat4(center, m, &newCenter);
    Vec3 newExtents;
    transformExtentM4(&newExtents, halfExtents, m);
    out->center = newCenter;
    out->halfExtents = newExtents;
}

bool AABB::contain(const Vec3 &point) const {
    Vec3 lower;
    Vec3 upper;
    getBoundary(&lower, &upper);
    return point.x >= lower.x && point.x <= upper.x && point.y >= lower.y && point.y <= upper.y && point.z >= lower.z &&
           point.z <= upper.z;
}

bool AABB::aabbAabb(const AABB &other) const { return aabbWithAABB(*this, other); }
int AABB::aabbPlane(const Plane &plane) const { return geometry::aabbPlane(*this, plane); }
bool AABB::aabbFrustum(const Frustum &frustum) const { return geometry::aabbFrustum(*this, frustum); }

} // namespace ox::geometry
