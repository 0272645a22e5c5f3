#include <cmath>
#include <optional>
#include <random>

#include "GeometryTestSupport.h"
#include "core/geometry/AABB.h"
#include "core/geometry/Capsule.h"
#include "core/geometry/Intersect.h"
#include "core/geometry/Line.h"
#include "core/geometry/OBB.h"
#include "core/geometry/Plane.h"
#include "core/geometry/Ray.h"
#include "core/geometry/Sphere.h"
#include "core/geometry/Triangle.h"
#include "math/Math.h"

namespace ox::geometry::test {
namespace {

TEST(IntersectTest, RayCases) {
    const Triangle tri(0, 0, 0, 1, 0, 0, 0, 1, 0); // counter-clockwise seen from +z
    const struct Case {
        const char *name;
        float actual;
        float expected;
    } cases[] = {
        {"plane ahead", rayPlane(Ray(0, 5, 0, 0, -1, 0), Plane(0, 1, 0, 1)), 4},
        {"plane behind", rayPlane(Ray(0, 5, 0, 0, 1, 0), Plane(0, 1, 0, 1)), 0},
        {"plane parallel, origin on it", rayPlane(Ray(0, 1, 0, 1, 1e-8F, 0), Plane(0, 1, 0, 1)), 0},
        {"triangle front", rayTriangle(Ray(0.2F, 0.2F, 3, 0, 0, -1), tri, false), 3},
        {"triangle back, one-sided", rayTriangle(Ray(0.2F, 0.2F, -3, 0, 0, 1), tri, false), 0},
        {"triangle back, two-sided", rayTriangle(Ray(0.2F, 0.2F, -3, 0, 0, 1), tri, true), 3},
        {"triangle outside", rayTriangle(Ray(0.8F, 0.8F, 3, 0, 0, -1), tri, true), 0},
        {"sphere entry", raySphere(Ray(0, 0, 5, 0, 0, -1), Sphere(0, 0, 0, 1)), 4},
        {"sphere from inside", raySphere(Ray(0, 0, 0.5F, 0, 0, -1), Sphere(0, 0, 0, 1)), 1.5F},
        {"sphere behind", raySphere(Ray(0, 0, 5, 0, 0, 1), Sphere(0, 0, 0, 1)), 0},
        {"box entry", rayAABB(Ray(0, 0, 5, 0, 0, -1), AABB(0, 0, 0, 1, 1, 1)), 4},
        {"box from inside", rayAABB(Ray(0, 0, 0.5F, 0, 0, -1), AABB(0, 0, 0, 1, 1, 1)), 1.5F},
        {"box behind", rayAABB(Ray(0, 0, 5, 0, 0, 1), AABB(0, 0, 0, 1, 1, 1)), 0},
        {"box missed with zero direction parts", rayAABB(Ray(3, 0, 5, 0, 0, -1), AABB(0, 0, 0, 1, 1, 1)), 0},
        {"capsule side", rayCapsule(Ray(5, 0, 0, -1, 0, 0), Capsule(1, 2, 1)), 4},
        {"capsule along axis hits the near cap", rayCapsule(Ray(0, 10, 0, 0, -1, 0), Capsule(1, 2, 1)), 7},
        {"capsule from below", rayCapsule(Ray(0, -10, 0, 0, 1, 0), Capsule(1, 2, 1)), 7},
        {"capsule of one point is a sphere", rayCapsule(Ray(0, 0, 5, 0, 0, -1), Capsule(1, 0, 1)), 4},
        {"capsule cap past the cylinder", rayCapsule(Ray(5, 2.5F, 0, -1, 0, 0), Capsule(1, 2, 1)), 5 - std::sqrt(0.75F)},
        {"segment reaches box", lineAABB(Line(0, 0, 5, 0, 0, 0), AABB(0, 0, 0, 1, 1, 1)), 4},
        {"segment ends before box", lineAABB(Line(0, 0, 5, 0, 0, 3), AABB(0, 0, 0, 1, 1, 1)), 0},
        {"segment ends exactly at the hit", lineAABB(Line(0, 0, 5, 0, 0, 1), AABB(0, 0, 0, 1, 1, 1)), 0},
        {"segment from inside", lineAABB(Line(0, 0, 0, 0, 0, 5), AABB(0, 0, 0, 1, 1, 1)), 1},
        {"segment to sphere", lineSphere(Line(0, 0, 5, 0, 0, -5), Sphere(0, 0, 0, 1)), 4},
        {"plane crossed at a quarter", linePlane(Line(0, -1, 0, 0, 3, 0), Plane(0, 1, 0, 0)), 0.25F},
        {"plane crossed only by the extension", linePlane(Line(0, 1, 0, 0, 3, 0), Plane(0, 1, 0, 0)), 0},
        {"point plane", pointPlane(Vec3(0, 5, 0), Plane(0, 1, 0, 2)), 3},
    };
    for (const Case &c : cases) EXPECT_NEAR(c.actual, c.expected, 1e-5) << c.name;
}

TEST(IntersectTest, OrientedBoxAndSegmentTriangle) {
    OBB obb;
    obb.center = Vec3(0, 0, 0);
    obb.halfExtents = Vec3(1, 1, 1);
    EXPECT_FLOAT_EQ(rayOBB(Ray(0, 0, 5, 0, 0, -1), obb), 4);
    // Parallel to the x and y axes with the origin outside the y slab.
    EXPECT_EQ(rayOBB(Ray(0, 3, 5, 0, 0, -1), obb), 0);
    // A box turned 45 degrees about z is hit at its edge, sqrt(2) from the centre.
    const float h = std::sqrt(0.5F);
    obb.orientation.set(h, h, 0, -h, h, 0, 0, 0, 1);
    EXPECT_NEAR(rayOBB(Ray(5, 0, 0, -1, 0, 0), obb), 5 - std::sqrt(2.0F), 1e-5);
    EXPECT_NEAR(lineOBB(Line(5, 0, 0, 0, 0, 0), obb), 5 - std::sqrt(2.0F), 1e-5);

    const Triangle tri(0, 0, 0, 1, 0, 0, 0, 1, 0);
    Vec3 at;
    EXPECT_EQ(lineTriangle(Line(0.25F, 0.5F, 1, 0.25F, 0.5F, -1), tri, &at), 1);
    expectNear(at, Vec3(0.25F, 0.5F, 0));
    EXPECT_EQ(lineTriangle(Line(0.25F, 0.5F, 1, 0.25F, 0.5F, -1), tri, nullptr), 1);
    EXPECT_EQ(lineTriangle(Line(0.25F, 0.5F, -1, 0.25F, 0.5F, 1), tri, nullptr), 0); // from behind
    EXPECT_EQ(lineTriangle(Line(0.25F, 0.5F, 1, 0.25F, 0.5F, 0.5F), tri, nullptr), 0); // stops short
}

TEST(IntersectTest, ClosestPoints) {
    const Vec3 a(0, 0, 0);
    const Vec3 b(2, 0, 0);
    Vec3 out;
    const struct {
        Vec3 point;
        Vec3 expected;
    } lineCases[] = {{{5, 1, 0}, b}, {{-1, 1, 0}, a}, {{1.5F, 3, 0}, {1.5F, 0, 0}}};
    for (const auto &c : lineCases) EXPECT_EQ(*ptPointLine(&out, c.point, a, b), c.expected);
    EXPECT_EQ(*ptPointLine(&out, Vec3(5, 5, 5), a, a), a);

    EXPECT_EQ(*ptPointAabb(&out, Vec3(0.5F, -0.5F, 0), AABB(0, 0, 0, 1, 1, 1)), Vec3(0.5F, -0.5F, 0));
    EXPECT_EQ(*ptPointAabb(&out, Vec3(3, -3, 0), AABB(0, 0, 0, 1, 1, 1)), Vec3(1, -1, 0));
    EXPECT_EQ(*ptPointPlane(&out, Vec3(1, 5, 1), Plane(0, 1, 0, 2)), Vec3(1, 2, 1));
    OBB obb;
    obb.center = Vec3(1, 0, 0);
    EXPECT_EQ(*ptPointObb(&out, Vec3(5, 0.5F, -7), obb), Vec3(2, 0.5F, -1));
}

// Reference casts in double precision, written from the shapes' definitions rather than from
// the tests under check. Each returns the entry distance or nothing.
using D3 = std::array<double, 3>;
D3 d3(const Vec3 &v) { return {v.x, v.y, v.z}; }
double dot(const D3 &a, const D3 &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
D3 sub(const D3 &a, const D3 &b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
D3 add(const D3 &a, const D3 &b, double s) { return {a[0] + b[0] * s, a[1] + b[1] * s, a[2] + b[2] * s}; }
D3 cross(const D3 &a, const D3 &b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }

std::optional<double> refSphere(const D3 &o, const D3 &d, const D3 &c, double r) {
    const D3 oc = sub(o, c);
    const double b = dot(oc, d);
    const double disc = b * b - (dot(oc, oc) - r * r);
    if (disc < 0) return std::nullopt;
    const double t0 = -b - std::sqrt(disc);
    const double t1 = -b + std::sqrt(disc);
    if (t0 > 0) return t0;
    if (t1 > 0) return t1;
    return std::nullopt;
}

// The triangle grown (margin > 0) or shrunk around its centroid, tested by its plane and
// barycentric coordinates.
std::optional<double> refTriangle(const D3 &o, const D3 &d, D3 a, D3 b, D3 c, double margin) {
    const D3 centroid{(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3, (a[2] + b[2] + c[2]) / 3};
    for (D3 *p : {&a, &b, &c}) *p = add(centroid, sub(*p, centroid), 1 + margin);
    const D3 n = cross(sub(b, a), sub(c, a));
    const double denom = dot(n, d);
    if (denom >= 0) return std::nullopt; // back face or parallel
    const double t = dot(n, sub(a, o)) / denom;
    if (t <= 0) return std::nullopt;
    const D3 p = add(o, d, t);
    const D3 edges[3][2] = {{a, b}, {b, c}, {c, a}};
    for (const auto &e : edges) {
        if (dot(cross(sub(e[1], e[0]), sub(p, e[0])), n) < 0) return std::nullopt;
    }
    return t;
}

std::optional<double> refBox(const D3 &o, const D3 &d, const D3 &lo, const D3 &hi) {
    double tmin = -1e300;
    double tmax = 1e300;
    for (int k = 0; k < 3; ++k) {
        if (d[k] == 0) {
            if (o[k] < lo[k] || o[k] > hi[k]) return std::nullopt;
            continue;
        }
        const double t1 = (lo[k] - o[k]) / d[k];
        const double t2 = (hi[k] - o[k]) / d[k];
        tmin = std::max(tmin, std::min(t1, t2));
        tmax = std::min(tmax, std::max(t1, t2));
    }
    if (tmax < tmin || tmax <= 0) return std::nullopt;
    return tmin > 0 ? tmin : tmax;
}

// The nearest hit of the capsule's surface: both end spheres and the open cylinder between them.
std::optional<double> refCapsule(const D3 &o, const D3 &d, const D3 &a, const D3 &b, double r) {
    std::optional<double> best;
    auto keep = [&](std::optional<double> t) {
        if (t && (!best || *t < *best)) best = t;
    };
    const D3 axis = sub(b, a);
    const double len2 = dot(axis, axis);
    // Entry distances only: the ray starts outside in this check.
    auto sphereEntry = [&](const D3 &c) -> std::optional<double> {
        const D3 oc = sub(o, c);
        const double bb = dot(oc, d);
        const double disc = bb * bb - (dot(oc, oc) - r * r);
        if (disc < 0) return std::nullopt;
        const double t = -bb - std::sqrt(disc);
        return t > 0 ? std::optional<double>(t) : std::nullopt;
    };
    keep(sphereEntry(a));
    keep(sphereEntry(b));
    const D3 dp = sub(d, add({0, 0, 0}, axis, dot(d, axis) / len2));
    const D3 ao = sub(o, a);
    const D3 op = sub(ao, add({0, 0, 0}, axis, dot(ao, axis) / len2));
    const double qa = dot(dp, dp);
    const double qb = 2 * dot(dp, op);
    const double qc = dot(op, op) - r * r;
    const double disc = qb * qb - 4 * qa * qc;
    if (qa > 0 && disc >= 0) {
        const double t = (-qb - std::sqrt(disc)) / (2 * qa);
        const double s = dot(sub(add(o, d, t), a), axis) / len2;
        if (t > 0 && s >= 0 && s <= 1) keep(t);
    }
    return best;
}

// Random rays from a shell around the origin, aimed near it, with unit directions.
struct RayGen {
    std::mt19937 rng{0x5EED};
    std::uniform_real_distribution<float> u{-1, 1};
    Vec3 unit() {
        Vec3 v;
        do v.set(u(rng), u(rng), u(rng));
        while (v.lengthSquared() < 0.01F || v.lengthSquared() > 1);
        return v.getNormalized();
    }
    Ray next() {
        const Vec3 o = unit() * 6.0F;
        Vec3 target(u(rng) * 1.5F, u(rng) * 1.5F, u(rng) * 1.5F);
        Ray r;
        Ray::fromPoints(&r, o, target);
        return r;
    }
};

// A float result agrees when the reference grown by a margin misses and the float misses, or
// the reference shrunk by it hits and the float hits at nearly the exact shape's distance; rays
// grazing the boundary, where both answers are fair, are skipped. Every shape must see both
// hits and misses.
template <typename Ref, typename Actual>
void crossCheck(const char *name, Ref ref, Actual actual) {
    RayGen gen;
    int hits = 0;
    int misses = 0;
    for (int i = 0; i < 10000; ++i) {
        const Ray ray = gen.next();
        const std::optional<double> grown = ref(ray, 1e-3);
        const std::optional<double> shrunk = ref(ray, -1e-3);
        const float t = actual(ray);
        if (!grown) {
            ++misses;
            ASSERT_EQ(t, 0) << name << " ray " << i;
        } else if (shrunk) {
            ++hits;
            const std::optional<double> exact = ref(ray, 0);
            ASSERT_TRUE(exact.has_value()) << name << " ray " << i;
            ASSERT_NEAR(t, *exact, 2e-3) << name << " ray " << i;
        }
    }
    EXPECT_GT(hits, 500) << name;
    EXPECT_GT(misses, 1000) << name;
}

TEST(IntersectTest, RandomRaysAgreeWithDoublePrecisionReference) {
    const Triangle tri(-1, -1, 0.3F, 1.2F, -0.8F, -0.2F, 0.1F, 1.1F, 0.4F);
    crossCheck(
        "triangle",
        [&](const Ray &r, double m) { return refTriangle(d3(r.o), d3(r.d), d3(tri.a), d3(tri.b), d3(tri.c), m); },
        [&](const Ray &r) { return rayTriangle(r, tri, false); });

    const Sphere sphere(0.2F, -0.1F, 0.3F, 1.1F);
    crossCheck(
        "sphere", [&](const Ray &r, double m) { return refSphere(d3(r.o), d3(r.d), d3(sphere._center), 1.1 + m); },
        [&](const Ray &r) { return raySphere(r, sphere); });

    const AABB box(0.1F, 0.2F, -0.1F, 1.0F, 0.6F, 0.8F);
    crossCheck(
        "box",
        [&](const Ray &r, double m) {
            const D3 grow{m, m, m};
            return refBox(d3(r.o), d3(r.d), sub(d3(box.center - box.halfExtents), grow), add(d3(box.center + box.halfExtents), grow, 1));
        },
        [&](const Ray &r) { return rayAABB(r, box); });

    Capsule capsule(0.6F, 0.8F, 2);
    capsule.rotation = Quaternion(Vec3(1, 1, 0).getNormalized(), 0.6F);
    capsule.updateCache();
    crossCheck(
        "capsule",
        [&](const Ray &r, double m) {
            return refCapsule(d3(r.o), d3(r.d), d3(capsule.ellipseCenter0), d3(capsule.ellipseCenter1), 0.6 + m);
        },
        [&](const Ray &r) { return rayCapsule(r, capsule); });
}

TEST(IntersectTest, RayAABBMatchesRayOBBWithIdentityAxes) {
    RayGen gen;
    const AABB box(0.1F, 0.2F, -0.1F, 1.0F, 0.6F, 0.8F);
    OBB obb;
    obb.center = box.center;
    obb.halfExtents = box.halfExtents;
    int hits = 0;
    for (int i = 0; i < 10000; ++i) {
        const Ray ray = gen.next();
        const float t = rayAABB(ray, box);
        ASSERT_NEAR(rayOBB(ray, obb), t, 1e-4F * (1 + t)) << i;
        hits += t > 0 ? 1 : 0;
    }
    EXPECT_GT(hits, 1000);
}

} // namespace
} // namespace ox::geometry::test
