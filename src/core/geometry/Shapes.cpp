// The small shapes: ray, line, triangle, plane.
#include <cmath>

#include "core/geometry/Line.h"
#include "core/geometry/Plane.h"
#include "core/geometry/Ray.h"
#include "core/geometry/Triangle.h"
#include "math/Mat4.h"
#include "math/Vec4.h"

namespace ox::geometry {

Ray *Ray::copy(Ray *out, const Ray &a) {
    out->o = a.o;
    out->d = a.d;
    return out;
}

Ray *Ray::set(Ray *out, float ox, float oy, float oz, float dx, float dy, float dz) {
    out->o.set(ox, oy, oz);
    out->d.set(dx, dy, dz);
    return out;
}

Ray *Ray::fromPoints(Ray *out, const Vec3 &origin, const Vec3 &lookAt) {
    out->o = origin;
    out->d = (lookAt - origin).getNormalized();
    return out;
}

void Ray::computeHit(Vec3 *out, float distance) const { *out = o + d.getNormalized() * distance; }

Line *Line::copy(Line *out, const Line &a) {
    out->s = a.s;
    out->e = a.e;
    return out;
}

Line *Line::set(Line *out, float sx, float sy, float sz, float ex, float ey, float ez) {
    out->s.set(sx, sy, sz);
    out->e.set(ex, ey, ez);
    return out;
}

Line *Line::fromPoints(Line *out, const Vec3 &start, const Vec3 &end) {
    out->s = start;
    out->e = end;
    return out;
}

Triangle *Triangle::copy(Triangle *out, const Triangle &t) {
    out->a = t.a;
    out->b = t.b;
    out->c = t.c;
    return out;
}

Triangle *Triangle::set(Triangle *out, float ax, float ay, float az, float bx, float by, float bz, float cx, float cy, float cz) {
    out->a.set(ax, ay, az);
    out->b.set(bx, by, bz);
    out->c.set(cx, cy, cz);
    return out;
}

Triangle *Triangle::fromPoints(Triangle *out, const Vec3 &a, const Vec3 &b, const Vec3 &c) {
    out->a = a;
    out->b = b;
    out->c = c;
    return out;
}

Plane *Plane::copy(Plane *out, const Plane &p) {
    out->n = p.n;
    out->d = p.d;
    return out;
}

Plane *Plane::set(Plane *out, float nx, float ny, float nz, float d) {
    out->n.set(nx, ny, nz);
    out->d = d;
    return out;
}

Plane *Plane::fromPoints(Plane *out, const Vec3 &a, const Vec3 &b, const Vec3 &c) {
    out->define(a, b, c);
    return out;
}

Plane *Plane::fromNormalAndPoint(Plane *out, const Vec3 &normal, const Vec3 &point) {
    out->n = normal;
    out->d = normal.dot(point);
    return out;
}

Plane *Plane::normalize(Plane *out, const Plane &p) {
    const float len = p.n.length();
    out->n = p.n.getNormalized();
    if (len * len > 0) out->d = p.d / len;
    return out;
}

void Plane::define(const Vec3 &a, const Vec3 &b, const Vec3 &c) {
    Vec3::cross(b - a, c - a, &n);
    n.normalize();
    d = n.dot(a);
}

void Plane::define(const Vec3 &normal, const Vec3 &point) {
    n = normal.getNormalized();
    d = n.dot(point);
}

void Plane::transform(const Mat4 &m) {
    Mat4 inv = m.getInversed();
    inv.transpose();
    Vec4 v(n.x, n.y, n.z, -d);
    inv.transformVector(&v);
    n.set(v.x, v.y, v.z);
    d = -v.w;
}

} // namespace ox::geometry
