#pragma once

// Ray and segment tests against shapes, and the closest-point helpers. Ray tests return the
// distance along the ray in multiples of its direction; 0 means no hit (a hit behind or at the
// origin included). Pure functions without allocation; any thread may call them.

namespace ox {
class Vec3;
}

namespace ox::geometry {

class AABB;
class Capsule;
class Line;
class OBB;
class Plane;
class Ray;
class Sphere;
class Triangle;

// Substitute divisor for a box axis perpendicular to the ray.
inline constexpr float RAY_OBB_PARALLEL_DIVISOR = 1e-6F;

float rayPlane(const Ray &ray, const Plane &plane);
// Only triangles whose corners run counter-clockwise seen from the origin, unless doubleSided.
float rayTriangle(const Ray &ray, const Triangle &triangle, bool doubleSided = false);
// Assumes a unit direction; from inside the sphere, the exit distance.
float raySphere(const Ray &ray, const Sphere &sphere);
float rayAABB(const Ray &ray, const AABB &aabb);
float rayAABB2(const Ray &ray, const Vec3 &lower, const Vec3 &upper);
float rayOBB(const Ray &ray, const OBB &obb);
float rayCapsule(const Ray &ray, const Capsule &capsule);

// The fraction along the segment in [0, 1], or 0.
float linePlane(const Line &line, const Plane &plane);
// 1 for a hit on the front face (writing the point when outPt is given), else 0.
int lineTriangle(const Line &line, const Triangle &triangle, Vec3 *outPt);
// Distances along the unit segment direction; 0 when the hit lies at or past the end.
float lineAABB(const Line &line, const AABB &aabb);
float lineOBB(const Line &line, const OBB &obb);
float lineSphere(const Line &line, const Sphere &sphere);

float pointPlane(const Vec3 &point, const Plane &plane);
Vec3 *ptPointPlane(Vec3 *out, const Vec3 &point, const Plane &plane);
Vec3 *ptPointAabb(Vec3 *out, const Vec3 &point, const AABB &aabb);
Vec3 *ptPointObb(Vec3 *out, const Vec3 &point, const OBB &obb);
Vec3 *ptPointLine(Vec3 *out, const Vec3 &point, const Vec3 &linePointA, const Vec3 &linePointB);

} // namespace ox::geometry
