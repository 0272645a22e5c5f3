#pragma once

#include "math/Vec3.h"

namespace ox {

class Mat3;
class Mat4;

// A rotation: (x, y, z, w) = w + xi + yj + zk; about the unit axis n by angle a it is
// (n sin(a/2), cos(a/2)). Products are Hamilton products: a * b applies b first.
// The identity by default. Angles are radians except where a name or comment says degrees.
class Quaternion {
public:
    float x{0.0F};
    float y{0.0F};
    float z{0.0F};
    float w{1.0F};

    constexpr Quaternion() = default;
    constexpr Quaternion(float xx, float yy, float zz, float ww) : x(xx), y(yy), z(zz), w(ww) {}
    explicit Quaternion(const float *array) { set(array); }
    // The rotation part of a transform matrix.
    explicit Quaternion(const Mat4 &m) { set(m); }
    Quaternion(const Vec3 &axis, float angle) { set(axis, angle); }
    Quaternion(const Quaternion &) = default;
    Quaternion &operator=(const Quaternion &) = default;

    void set(float xx, float yy, float zz, float ww) {
        x = xx;
        y = yy;
        z = zz;
        w = ww;
    }
    void set(const float *array) { set(array[0], array[1], array[2], array[3]); }
    void set(const Mat4 &m);
    void set(const Vec3 &axis, float angle);
    void set(const Quaternion &q) { *this = q; }
    void setIdentity() { set(0.0F, 0.0F, 0.0F, 1.0F); }

    static const Quaternion &identity();
    static const Quaternion &zero();
    bool isIdentity() const { return x == 0.0F && y == 0.0F && z == 0.0F && w == 1.0F; }
    bool isZero() const { return x == 0.0F && y == 0.0F && z == 0.0F && w == 0.0F; }

    static void createFromRotationMatrix(const Mat4 &m, Quaternion *dst);
    // The axis is normalised; a zero axis gives (0, 0, 0, cos(angle / 2)).
    static void createFromAxisAngle(const Vec3 &axis, float angle, Quaternion *dst);
    static void createFromAngleZ(float degrees, Quaternion *dst);

    void conjugate() { set(-x, -y, -z, w); }
    Quaternion getConjugated() const { return {-x, -y, -z, w}; }
    // conj / |q|^2; the zero quaternion stays zero (with negative zeros).
    void inverse();
    Quaternion getInversed() const;

    // this = this * q.
    void multiply(const Quaternion &q) { multiply(*this, q, this); }
    static void multiply(const Quaternion &a, const Quaternion &b, Quaternion *dst);

    // Unlike the vectors, a zero or invalid quaternion normalises to (0, 0, 0, 0).
    void normalize();
    Quaternion getNormalized() const;

    // Writes the unit rotation axis (zero for the identity) and returns the angle in radians.
    float toAxisAngle(Vec3 *axis) const;

    static void lerp(const Quaternion &a, const Quaternion &b, float t, Quaternion *dst);
    // Along the shorter arc; neither normalised nor clamped in t.
    static void slerp(const Quaternion &a, const Quaternion &b, float t, Quaternion *dst);
    // Trigonometry-free approximation of slerp on loose components, length-corrected.
    static void slerp(float ax, float ay, float az, float aw, float bx, float by, float bz, float bw, float t,
                      float *dstX, float *dstY, float *dstZ, float *dstW);
    static void sqlerp(const Quaternion &a, const Quaternion &b, const Quaternion &c, const Quaternion &d, float t,
                       Quaternion *dst);
    static void squad(const Quaternion &q1, const Quaternion &q2, const Quaternion &s1, const Quaternion &s2, float t,
                      Quaternion *dst);
    // Spherical interpolation without taking the shorter arc; q1 when the two are (anti)parallel.
    static void slerpForSquad(const Quaternion &q1, const Quaternion &q2, float t, Quaternion *dst);

    // Angle between two rotations, radians.
    static float angle(const Quaternion &a, const Quaternion &b);
    // Turns from `from` towards `to` by at most maxDegrees.
    static void rotateTowards(const Quaternion &from, const Quaternion &to, float maxDegrees, Quaternion *dst);

    // Orientation whose local z is `view`, with up = (0, 1, 0) in the first form.
    static void fromViewUp(const Vec3 &view, Quaternion *dst);
    static void fromViewUp(const Vec3 &view, const Vec3 &up, Quaternion *dst);
    static void fromMat3(const Mat3 &m, Quaternion *dst);

    // Euler angles in degrees, applied x first, then z, then y.
    static void fromEuler(float x, float y, float z, Quaternion *dst);
    // Inverse of fromEuler for |z| < 90; secondSolution gives the equivalent triple with z beyond +-90.
    static void toEuler(const Quaternion &q, bool secondSolution, Vec3 *dst);

    Quaternion operator*(const Quaternion &q) const {
        Quaternion r;
        multiply(*this, q, &r);
        return r;
    }
    Quaternion &operator*=(const Quaternion &q) {
        multiply(q);
        return *this;
    }
    bool operator==(const Quaternion &q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
    bool operator!=(const Quaternion &q) const { return !(*this == q); }

    static const Quaternion ZERO;
};

inline constexpr Quaternion Quaternion::ZERO{0.0F, 0.0F, 0.0F, 0.0F};

} // namespace ox
