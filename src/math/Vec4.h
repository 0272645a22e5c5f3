#pragma once

#include <cstdint>

namespace ox {

// A 4D vector of four contiguous floats: homogeneous points, clip-space values, packed colours.
class Vec4 {
public:
    float x{0.0F};
    float y{0.0F};
    float z{0.0F};
    float w{0.0F};

    constexpr Vec4() = default;
    constexpr Vec4(float xx, float yy, float zz, float ww) : x(xx), y(yy), z(zz), w(ww) {}
    explicit Vec4(const float *array) { set(array); }
    // The vector from p1 to p2.
    Vec4(const Vec4 &p1, const Vec4 &p2) { set(p1, p2); }
    Vec4(const Vec4 &) = default;
    Vec4 &operator=(const Vec4 &) = default;

    void set(float xx, float yy, float zz, float ww) {
        x = xx;
        y = yy;
        z = zz;
        w = ww;
    }
    void set(const float *array) { set(array[0], array[1], array[2], array[3]); }
    void set(const Vec4 &v) { *this = v; }
    void set(const Vec4 &p1, const Vec4 &p2) { set(p2.x - p1.x, p2.y - p1.y, p2.z - p1.z, p2.w - p1.w); }

    // 0xRRGGBBAA to channels in [0, 1] (red in the high byte, unlike Vec3::fromColor).
    static Vec4 fromColor(uint32_t value);

    bool isZero() const { return x == 0.0F && y == 0.0F && z == 0.0F && w == 0.0F; }
    bool isOne() const { return x == 1.0F && y == 1.0F && z == 1.0F && w == 1.0F; }

    void add(const Vec4 &v) { set(x + v.x, y + v.y, z + v.z, w + v.w); }
    void subtract(const Vec4 &v) { set(x - v.x, y - v.y, z - v.z, w - v.w); }
    static void add(const Vec4 &a, const Vec4 &b, Vec4 *dst);
    static void subtract(const Vec4 &a, const Vec4 &b, Vec4 *dst);
    void scale(float f) { set(x * f, y * f, z * f, w * f); }
    void negate() { set(-x, -y, -z, -w); }
    // Per-component reciprocal; a zero component gives an infinity.
    static void inverse(const Vec4 &v, Vec4 *dst);

    float dot(const Vec4 &v) const { return x * v.x + y * v.y + z * v.z + w * v.w; }
    static float dot(const Vec4 &a, const Vec4 &b) { return a.dot(b); }
    float length() const;
    float lengthSquared() const { return dot(*this); }
    float distance(const Vec4 &v) const;
    float distanceSquared(const Vec4 &v) const;

    // A vector of length exactly 1, or shorter than 2e-37, is left alone.
    void normalize();
    Vec4 getNormalized() const;

    // Per component: below min becomes min, then above max becomes max; NaN passes through.
    void clamp(const Vec4 &min, const Vec4 &max);
    static void clamp(const Vec4 &v, const Vec4 &min, const Vec4 &max, Vec4 *dst);

    // a + (b - a) * t, t not clamped.
    static void lerp(const Vec4 &a, const Vec4 &b, float t, Vec4 *dst);
    // Angle between the xyz parts, in [0, pi]; w takes no part.
    static float angle(const Vec4 &a, const Vec4 &b);

    Vec4 operator+(const Vec4 &v) const { return {x + v.x, y + v.y, z + v.z, w + v.w}; }
    Vec4 operator-(const Vec4 &v) const { return {x - v.x, y - v.y, z - v.z, w - v.w}; }
    Vec4 operator-() const { return {-x, -y, -z, -w}; }
    Vec4 operator*(float s) const { return {x * s, y * s, z * s, w * s}; }
    Vec4 operator/(float s) const { return {x / s, y / s, z / s, w / s}; }
    Vec4 &operator+=(const Vec4 &v) {
        add(v);
        return *this;
    }
    Vec4 &operator-=(const Vec4 &v) {
        subtract(v);
        return *this;
    }
    Vec4 &operator*=(float s) {
        scale(s);
        return *this;
    }
    // Exact, as hash-map keys need.
    bool operator==(const Vec4 &v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
    bool operator!=(const Vec4 &v) const { return !(*this == v); }

    static const Vec4 ZERO;
    static const Vec4 ONE;
    static const Vec4 UNIT_X;
    static const Vec4 UNIT_Y;
    static const Vec4 UNIT_Z;
    static const Vec4 UNIT_W;
};

inline constexpr Vec4 Vec4::ZERO{0.0F, 0.0F, 0.0F, 0.0F};
inline constexpr Vec4 Vec4::ONE{1.0F, 1.0F, 1.0F, 1.0F};
inline constexpr Vec4 Vec4::UNIT_X{1.0F, 0.0F, 0.0F, 0.0F};
inline constexpr Vec4 Vec4::UNIT_Y{0.0F, 1.0F, 0.0F, 0.0F};
inline constexpr Vec4 Vec4::UNIT_Z{0.0F, 0.0F, 1.0F, 0.0F};
inline constexpr Vec4 Vec4::UNIT_W{0.0F, 0.0F, 0.0F, 1.0F};

template <typename T>
struct Hasher;

// 32-bit hash for Vec4-keyed maps (whose keys compare exactly).
template <>
struct Hasher<Vec4> {
    uint32_t operator()(const Vec4 &v) const;
};

} // namespace ox
