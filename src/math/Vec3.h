#pragma once

#include <cstdint>

namespace ox {

class Mat3;
class Mat4;
class Quaternion;

// A 3D vector of three floats: positions, directions, scales. Zero by default.
class Vec3 {
public:
    float x{0.0F};
    float y{0.0F};
    float z{0.0F};

    constexpr Vec3() = default;
    constexpr Vec3(float xx, float yy, float zz) : x(xx), y(yy), z(zz) {}
    explicit Vec3(const float *array) { set(array); }
    // The vector from p1 to p2.
    Vec3(const Vec3 &p1, const Vec3 &p2) : x(p2.x - p1.x), y(p2.y - p1.y), z(p2.z - p1.z) {}
    Vec3(const Vec3 &) = default;
    Vec3 &operator=(const Vec3 &) = default;

    void set(float xx, float yy, float zz) {
        x = xx;
        y = yy;
        z = zz;
    }
    void set(const float *array) {
        x = array[0];
        y = array[1];
        z = array[2];
    }

    // 0xRRGGBB to channels in [0, 1]; the top byte is ignored.
    static Vec3 fromColor(uint32_t value);

    static void add(const Vec3 &a, const Vec3 &b, Vec3 *dst);
    static void subtract(const Vec3 &a, const Vec3 &b, Vec3 *dst);
    static void multiply(const Vec3 &a, const Vec3 &b, Vec3 *dst);
    void multiply(const Vec3 &v);

    // Right-handed cross product.
    void cross(const Vec3 &v);
    static void cross(const Vec3 &a, const Vec3 &b, Vec3 *dst);

    float dot(const Vec3 &v) const { return x * v.x + y * v.y + z * v.z; }
    static float dot(const Vec3 &a, const Vec3 &b) { return a.dot(b); }

    float length() const;
    float lengthSquared() const { return dot(*this); }
    float distance(const Vec3 &v) const;
    float distanceSquared(const Vec3 &v) const;

    // A zero vector (or one whose squared length is NaN) stays unchanged.
    void normalize();
    Vec3 getNormalized() const;

    // Per component: below min becomes min, then above max becomes max; NaN passes through.
    void clamp(const Vec3 &min, const Vec3 &max);
    static void clamp(const Vec3 &v, const Vec3 &min, const Vec3 &max, Vec3 *dst);

    // Per component; a NaN on one side gives the other side's value.
    static void max(const Vec3 &a, const Vec3 &b, Vec3 *dst);
    static void min(const Vec3 &a, const Vec3 &b, Vec3 *dst);

    // Unsigned angle in [0, pi]; 0 when either vector is zero.
    static float angle(const Vec3 &a, const Vec3 &b);

    // Steps from current towards target by at most maxDistance (a negative step moves away).
    static void moveTowards(const Vec3 &current, const Vec3 &target, float maxDistance, Vec3 *dst);
    // Frame-rate independent approach of target; settles in about settleTime.
    void smooth(const Vec3 &target, float dt, float settleTime);

    // this = m * v for a column-major 3x3 matrix.
    void transformMat3(const Vec3 &v, const Mat3 &m);
    // Point transform (w = 1) with a perspective divide; a w' with |w'| <= 1e-6 or NaN is not
    // divided by. transformMat4C computes the same without the vector unit. The two inline
    // forms are defined in math/Mat4.h, which callers include to hold a matrix.
    inline void transformMat4(const Vec3 &v, const Mat4 &m);
    static inline void transformMat4(const Vec3 &v, const Mat4 &m, Vec3 *dst);
    void transformMat4C(const Vec3 &v, const Mat4 &m);
    void transformMat4Neon(const Vec3 &v, const Mat4 &m);
    // Direction transform (no translation), divided by w' unless w' is 0.
    static void transformMat4Normal(const Vec3 &v, const Mat4 &m, Vec3 *dst);
    // Rotates by q (taken to be of unit length): q * v * conj(q).
    void transformQuat(const Quaternion &q);
    // Undoes the transform T(t) * R(r) * S(s) on a point.
    static void transformInverseRTS(const Vec3 &v, const Quaternion &r, const Vec3 &t, const Vec3 &s, Vec3 *dst);

    Vec3 operator+(const Vec3 &v) const { return {x + v.x, y + v.y, z + v.z}; }
    Vec3 operator-(const Vec3 &v) const { return {x - v.x, y - v.y, z - v.z}; }
    Vec3 operator-() const { return {-x, -y, -z}; }
    Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vec3 &operator+=(const Vec3 &v) {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    Vec3 &operator-=(const Vec3 &v) {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    Vec3 &operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    Vec3 &operator/=(float s) {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }
    bool operator==(const Vec3 &v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const Vec3 &v) const { return !(*this == v); }

    static const Vec3 ZERO;
    static const Vec3 ONE;
    static const Vec3 UNIT_X;
    static const Vec3 UNIT_Y;
    static const Vec3 UNIT_Z;
    // The engine looks down negative z.
    static const Vec3 FORWARD;
};

inline constexpr Vec3 Vec3::ZERO{0.0F, 0.0F, 0.0F};
inline constexpr Vec3 Vec3::ONE{1.0F, 1.0F, 1.0F};
inline constexpr Vec3 Vec3::UNIT_X{1.0F, 0.0F, 0.0F};
inline constexpr Vec3 Vec3::UNIT_Y{0.0F, 1.0F, 0.0F};
inline constexpr Vec3 Vec3::UNIT_Z{0.0F, 0.0F, 1.0F};
inline constexpr Vec3 Vec3::FORWARD{0.0F, 0.0F, -1.0F};

inline Vec3 operator*(float s, const Vec3 &v) { return v * s; }

} // namespace ox
