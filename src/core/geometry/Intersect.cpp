#include "core/geometry/Intersect.h"

#include <algorithm>
#include <cmath>

#include "core/geometry/AABB.h"
#include "core/geometry/Capsule.h"
#include "core/geometry/Line.h"
#include "core/geometry/OBB.h"
#include "core/geometry/Plane.h"
#include "core/geometry/Ray.h"
#include "core/geometry/Sphere.h"
#include "core/geometry/Triangle.h"
#include "math/Math.h"

namespace ox::geometry {

namespace {

Vec3 cross(const Vec3 &a, const Vec3 &b) {
    Vec3 r;
    Vec3::cross(a, b, &r);
    return r;
}

// The sphere test on a centre and radius, with the direction as given.
float raySphereAt(const Vec3 &o, const Vec3 &d, const Vec3 &center, float radius) {
    const float rSq = radius * radius;
    const Vec3 e = center - o;
    const float eSq = e.lengthSquared();
    const float a = e.dot(d);
    const float fSq = rSq - (eSq - a * a);
    if (fSq < 0) return 0;
    const float f = std::sqrt(fSq);
    const float t = eSq < rSq ? a + f : a - f;
    return std::max(0.0F, t);
}

// Entry distance from outside, exit distance from inside, 0 when the slabs do not overlap ahead.
float slabResult(float tmin, float tmax) {
    if (tmax < 0 || tmin > tmax) return 0;
    return tmin > 0 ? tmin : tmax;
}

} // namespace

float rayPlane(const Ray &ray, const Plane &plane) {
    const float denom = ray.d.dot(plane.n);
    if (std::fabs(denom) < math::EPSILON) return 0;
    const float t = ((plane.n * plane.d) - ray.o).dot(plane.n) / denom;
    return std::max(0.0F, t);
}

float rayTriangle(const Ray &ray, const Triangle &triangle, bool doubleSided) {
    const Vec3 ab = triangle.b - triangle.a;
    const Vec3 ac = triangle.c - triangle.a;
    const Vec3 pvec = cross(ray.d, ac);
    const float det = ab.dot(pvec);
    if (det < math::EPSILON && (!doubleSided || det > -math::EPSILON)) return 0;
    const float inv = 1.0F / det;
    const Vec3 tvec = ray.o - triangle.a;
    const float u = tvec.dot(pvec) * inv;
    if (u < 0 || u > 1) return 0;
    const Vec3 qvec = cross(tvec, ab);
    const float v = ray.d.dot(qvec) * inv;
    if (v < 0 || u + v > 1) return 0;
    const float t = ac.dot(qvec) * inv;
    return std::max(0.0F, t);
}

float raySphere(const Ray &ray, const Sphere &sphere) { return raySphereAt(ray.o, ray.d, sphere._center, sphere._radius); }

float rayAABB(const Ray &ray, const AABB &aabb) { return rayAABB2(ray, aabb.center - aabb.halfExtents, aabb.center + aabb.halfExtents); }

float rayAABB2(const Ray &ray, const Vec3 &lower, const Vec3 &upper) {
    const float o[3] = {ray.o.x, ray.o.y, ray.o.z};
    const float d[3] = {ray.d.x, ray.d.y, ray.d.z};
    const float lo[3] = {lower.x, lower.y, lower.z};
    const float hi[3] = {upper.x, upper.y, upper.z};
    float tmin = -math::POS_INFINITY;
    float tmax = math::POS_INFINITY;
    for (int k = 0; k < 3; ++k) {
        const float inv = 1.0F / d[k];
        const float t1 = (lo[k] - o[k]) * inv;
        const float t2 = (hi[k] - o[k]) * inv;
        tmin = std::max(tmin, std::min(t1, t2));
        tmax = std::min(tmax, std::max(t1, t2));
    }
    return slabResult(tmin, tmax);
}

float rayOBB(const Ray &ray, const OBB &obb) {
    const Vec3 p = obb.center - ray.o;
    float f[3];
    float e[3];
    for (int i = 0; i < 3; ++i) {
        const Vec3 u = obb.axis(i);
        f[i] = u.dot(ray.d);
        e[i] = u.dot(p);
    }
    for (int i = 0; i < 3; ++i) {
        if (f[i] == 0) {
            const float h = obb.halfExtent(i);
            if (-e[i] > h || e[i] > h) return 0;
            f[i] = RAY_OBB_PARALLEL_DIVISOR;
        }
    }
    float tmin = -math::POS_INFINITY;
    float tmax = math::POS_INFINITY;
    for (int i = 0; i < 3; ++i) {
        const float h = obb.halfExtent(i);
        const float t1 = (e[i] + h) / f[i];
        const float t2 = (e[i] - h) / f[i];
        tmin = std::max(tmin, std::min(t1, t2));
        tmax = std::min(tmax, std::max(t1, t2));
    }
    return slabResult(tmin, tmax);
}

float rayCapsule(const Ray &ray, const Capsule &capsule) {
    const Vec3 &a = capsule.ellipseCenter0;
    const Vec3 &b = capsule.ellipseCenter1;
    const float r = capsule.radius;
    const Vec3 ba = b - a;
    if (ba.x == 0 && ba.y == 0 && ba.z == 0) return raySphereAt(ray.o, ray.d, a, r);
    const Vec3 dn = ray.d.getNormalized();
    const Vec3 ao = ray.o - a;
    const Vec3 dxBA = cross(dn, ba);
    const float qa = dxBA.lengthSquared();
    if (qa != 0) {
        const Vec3 aoxBA = cross(ao, ba);
        const float baSq = ba.lengthSquared();
        const float qb = 2 * dxBA.dot(aoxBA);
        const float qc = aoxBA.lengthSquared() - r * r * baSq;
        const float disc = qb * qb - 4 * qa * qc;
        if (disc < 0) return 0;
        const float t = (-qb - std::sqrt(disc)) / (2 * qa);
        if (t >= 0) {
            const Vec3 p = ray.o + dn * t;
            const float s = (p - a).dot(ba) / baSq;
            if (s >= 0 && s <= 1) return t;
            return raySphereAt(ray.o, ray.d, s < 0 ? a : b, r);
        }
    }
    const bool nearA = (b - ray.o).lengthSquared() > (ray.o - a).lengthSquared();
    return raySphereAt(ray.o, ray.d, nearA ? a : b, r);
}

float linePlane(const Line &line, const Plane &plane) {
    const float t = (plane.d - line.s.dot(plane.n)) / (line.e - line.s).dot(plane.n);
    return (t >= 0 && t <= 1) ? t : 0;
}

int lineTriangle(const Line &line, const Triangle &triangle, Vec3 *outPt) {
    const Vec3 ab = triangle.b - triangle.a;
    const Vec3 ac = triangle.c - triangle.a;
    const Vec3 qp = line.s - line.e;
    const Vec3 n = cross(ab, ac);
    const float dd = qp.dot(n);
    if (dd <= 0) return 0;
    const Vec3 ap = line.s - triangle.a;
    const float t = ap.dot(n);
    if (t < 0 || t > dd) return 0;
    const Vec3 e = cross(qp, ap);
    const float v = ac.dot(e);
    if (v < 0 || v > dd) return 0;
    const float w = -ab.dot(e);
    if (w < 0 || v + w > dd) return 0;
    if (outPt) {
        const float inv = 1.0F / dd;
        const float vv = v * inv;
        const float ww = w * inv;
        const float uu = 1.0F - vv - ww;
        *outPt = triangle.a * uu + triangle.b * vv + triangle.c * ww;
    }
    return 1;
}

namespace {

// A segment test through a ray test: a hit counts only before the segment's end.
template <typename Shape, typename RayTest>
float lineThroughRay(const Line &line, const Shape &shape, RayTest rayTest) {
    Ray ray;
    ray.o = line.s;
    ray.d = (line.e - line.s).getNormalized();
    const float t = rayTest(ray, shape);
    return t < line.length() ? t : 0;
}

} // namespace

float lineAABB(const Line &line, const AABB &aabb) { return lineThroughRay(line, aabb, rayAABB); }
float lineOBB(const Line &line, const OBB &obb) { return lineThroughRay(line, obb, rayOBB); }
float lineSphere(const Line &line, const Sphere &sphere) { return lineThroughRay(line, sphere, raySphere); }

float pointPlane(const Vec3 &point, const Plane &plane) { return plane.n.dot(point) - plane.d; }

Vec3 *ptPointPlane(Vec3 *out, const Vec3 &point, const Plane &plane) {
    *out = point - plane.n * pointPlane(point, plane);
    return out;
}

Vec3 *ptPointAabb(Vec3 *out, const Vec3 &point, const AABB &aabb) {
    const Vec3 a = aabb.center - aabb.halfExtents;
    const Vec3 b = aabb.center + aabb.halfExtents;
    auto clampAxis = [](float v, float p, float q) { return std::clamp(v, std::min(p, q), std::max(p, q)); };
    out->set(clampAxis(point.x, a.x, b.x), clampAxis(point.y, a.y, b.y), clampAxis(point.z, a.z, b.z));
    return out;
}

Vec3 *ptPointObb(Vec3 *out, const Vec3 &point, const OBB &obb) {
    const Vec3 p = point - obb.center;
    Vec3 result = obb.center;
    for (int i = 0; i < 3; ++i) {
        const Vec3 u = obb.axis(i);
        const float h = obb.halfExtent(i);
        // Not std::clamp: a negative half extent must not invert the bounds.
        result += u * std::min(std::max(p.dot(u), -h), h);
    }
    *out = result;
    return out;
}

Vec3 *ptPointLine(Vec3 *out, const Vec3 &point, const Vec3 &linePointA, const Vec3 &linePointB) {
    const Vec3 dir = linePointB - linePointA;
    const float dirSq = dir.lengthSquared();
    if (dirSq == 0) {
        *out = linePointA;
        return out;
    }
    const float t = std::clamp((point - linePointA).dot(dir) / dirSq, 0.0F, 1.0F);
    *out = linePointA + dir * t;
    return out;
}

} // namespace ox::geometry
