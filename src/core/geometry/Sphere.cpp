#include "core/geometry/Sphere.h"

#include "core/geometry/AABB.h"
#include "core/geometry/Frustum.h"
#include "core/geometry/Volume.h"
#include "math/Mat4.h"
#include "math/Utils.h"

namespace ox::geometry {

Sphere *Sphere::copy(Sphere *out, const Sphere &s) {
    out->_center = s._center;
    out->_radius = s._radius;
    return out;
}

Sphere *Sphere::set(Sphere *out, float cx, float cy, float cz, float radius) {
    out->_center.set(cx, cy, cz);
    out->_radius = radius;
    return out;
}

Sphere *Sphere::fromPoints(Sphere *out, const Vec3 &minPos, const Vec3 &maxPos) {
    out->_center = (minPos + maxPos) * 0.5F;
    out->_radius = (maxPos - minPos).length() * 0.5F;
    return out;
}

Sphere *Sphere::mergePoint(Sphere *out, const Sphere &s, const Vec3 &point) {
    if (s._radius < 0) {
        out->_center = point;
        out->_radius = 0;
        return out;
    }
    const Vec3 v = point - s._center;
    const float dist = v.length();
    if (dist > s._radius) {
        const float half = (dist - s._radius) * 0.5F;
        out->_radius += half;
        out->_center += v * (half / dist);
    }
    return out;
}

Sphere *Sphere::mergeAABB(Sphere *out, const Sphere &s, const AABB &a) {
    Vec3 lower;
    Vec3 upper;
    a.getBoundary(&lower, &upper);
    mergePoint(out, s, lower);
    mergePoint(out, s, upper);
    return out;
}

void Sphere::mergePoint(const Vec3 &point) { mergePoint(this, *this, point); }

void Sphere::mergeAABB(const AABB &a) { mergeAABB(this, *this, a); }

void Sphere::mergeFrustum(const Frustum &frustum) {
    for (const Vec3 &v : frustum.vertices) mergePoint(v);
}

void Sphere::merge(const std::vector<Vec3> &points) {
    if (points.empty()) return;
    _radius = -1;
    for (const Vec3 &p : points) mergePoint(p);
}

void Sphere::define(const AABB &a) {
    Vec3 lower;
    Vec3 upper;
    a.getBoundary(&lower, &upper);
    _center = lower;
    _radius = 0;
    mergePoint(upper);
}

void Sphere::getBoundary(Vec3 *minPos, Vec3 *maxPos) const {
    const Vec3 r(_radius, _radius, _radius);
    *minPos = _center - r;
    *maxPos = _center + r;
}

void Sphere::transform(const Mat4 &m, const Vec3 & /*pos*/, const Quaternion & /*rot*/, const Vec3 &scale, Sphere *out) const {
    Vec3::transformMat4(_center, m, &out->_center);
    out->_radius = _radius * mathutils::maxComponent(scale);
}

int Sphere::intersect(const Plane &plane) const { return geometry::spherePlane(*this, plane); }
bool Sphere::intersect(const Frustum &frustum) const { return geometry::sphereFrustum(*this, frustum); }
int Sphere::spherePlane(const Plane &plane) const { return geometry::spherePlane(*this, plane); }
bool Sphere::sphereFrustum(const Frustum &frustum) const { return geometry::sphereFrustum(*this, frustum); }

} // namespace ox::geometry
