#pragma once

namespace ox {

// A 2D vector of two floats; also the point type of the 2D line and segment tests.
class Vec2 {
public:
    float x{0.0F};
    float y{0.0F};

    constexpr Vec2() = default;
    constexpr Vec2(float xx, float yy) : x(xx), y(yy) {}
    explicit Vec2(const float *array) { set(array); }

    void set(float xx, float yy) {
        x = xx;
        y = yy;
    }
    void set(const float *array) {
        x = array[0];
        y = array[1];
    }

    static void add(const Vec2 &a, const Vec2 &b, Vec2 *dst);
    static void subtract(const Vec2 &a, const Vec2 &b, Vec2 *dst);

    // Per component: below min becomes min, then above max becomes max (max wins when
    // min > max); NaN passes through.
    void clamp(const Vec2 &min, const Vec2 &max);
    static void clamp(const Vec2 &v, const Vec2 &min, const Vec2 &max, Vec2 *dst);

    float distance(const Vec2 &v) const;
    static float dot(const Vec2 &a, const Vec2 &b) { return a.x * b.x + a.y * b.y; }
    float length() const;
    float lengthSquared() const { return x * x + y * y; }

    // A zero vector (or one whose squared length is NaN) stays unchanged.
    void normalize();
    Vec2 getNormalized() const;

    // Counter-clockwise by `angle` radians about `point`.
    void rotate(const Vec2 &point, float angle);
    Vec2 rotateByAngle(const Vec2 &pivot, float angle) const;

    // Both components closer than math::EPSILON.
    bool equals(const Vec2 &v) const;
    // Both components within +-tolerance, bounds included.
    bool fuzzyEquals(const Vec2 &v, float tolerance) const;

    // Unsigned angle in [0, pi]; 0 when either vector is zero.
    static float angle(const Vec2 &a, const Vec2 &b);
    float getAngle(const Vec2 &other) const { return angle(*this, other); }

    // Line AB against line CD. An undefined line (A == B or C == D) answers false.
    // S is the parameter of the crossing along AB, T along CD; each is written when given.
    static bool isLineIntersect(const Vec2 &A, const Vec2 &B, const Vec2 &C, const Vec2 &D,
                                float *S = nullptr, float *T = nullptr);
    // Parallel and not on the same line.
    static bool isLineParallel(const Vec2 &A, const Vec2 &B, const Vec2 &C, const Vec2 &D);
    // On the same line.
    static bool isLineOverlap(const Vec2 &A, const Vec2 &B, const Vec2 &C, const Vec2 &D);
    // Collinear segments sharing a piece; S and E receive its start and end when given.
    static bool isSegmentOverlap(const Vec2 &A, const Vec2 &B, const Vec2 &C, const Vec2 &D,
                                 Vec2 *S = nullptr, Vec2 *E = nullptr);
    // Segments crossing or touching, end points included.
    static bool isSegmentIntersect(const Vec2 &A, const Vec2 &B, const Vec2 &C, const Vec2 &D);
    // The crossing of the two lines, or ZERO when they do not cross.
    static Vec2 getIntersectPoint(const Vec2 &A, const Vec2 &B, const Vec2 &C, const Vec2 &D);

    Vec2 operator+(const Vec2 &v) const { return {x + v.x, y + v.y}; }
    Vec2 operator-(const Vec2 &v) const { return {x - v.x, y - v.y}; }
    Vec2 operator-() const { return {-x, -y}; }
    Vec2 operator*(float s) const { return {x * s, y * s}; }
    Vec2 operator/(float s) const { return {x / s, y / s}; }
    Vec2 &operator+=(const Vec2 &v) {
        x += v.x;
        y += v.y;
        return *this;
    }
    Vec2 &operator-=(const Vec2 &v) {
        x -= v.x;
        y -= v.y;
        return *this;
    }
    Vec2 &operator*=(float s) {
        x *= s;
        y *= s;
        return *this;
    }
    Vec2 &operator/=(float s) {
        x /= s;
        y /= s;
        return *this;
    }
    bool operator==(const Vec2 &v) const { return x == v.x && y == v.y; }
    bool operator!=(const Vec2 &v) const { return !(*this == v); }

    static const Vec2 ZERO;
    static const Vec2 ONE;
    static const Vec2 UNIT_X;
    static const Vec2 UNIT_Y;
    // Anchors are y-up: bottom is y = 0, top is y = 1.
    static const Vec2 ANCHOR_MIDDLE;
    static const Vec2 ANCHOR_BOTTOM_LEFT;
    static const Vec2 ANCHOR_TOP_LEFT;
    static const Vec2 ANCHOR_BOTTOM_RIGHT;
    static const Vec2 ANCHOR_TOP_RIGHT;
    static const Vec2 ANCHOR_MIDDLE_RIGHT;
    static const Vec2 ANCHOR_MIDDLE_LEFT;
    static const Vec2 ANCHOR_MIDDLE_TOP;
    static const Vec2 ANCHOR_MIDDLE_BOTTOM;
};

inline constexpr Vec2 Vec2::ZERO{0.0F, 0.0F};
inline constexpr Vec2 Vec2::ONE{1.0F, 1.0F};
inline constexpr Vec2 Vec2::UNIT_X{1.0F, 0.0F};
inline constexpr Vec2 Vec2::UNIT_Y{0.0F, 1.0F};
inline constexpr Vec2 Vec2::ANCHOR_MIDDLE{0.5F, 0.5F};
inline constexpr Vec2 Vec2::ANCHOR_BOTTOM_LEFT{0.0F, 0.0F};
inline constexpr Vec2 Vec2::ANCHOR_TOP_LEFT{0.0F, 1.0F};
inline constexpr Vec2 Vec2::ANCHOR_BOTTOM_RIGHT{1.0F, 0.0F};
inline constexpr Vec2 Vec2::ANCHOR_TOP_RIGHT{1.0F, 1.0F};
inline constexpr Vec2 Vec2::ANCHOR_MIDDLE_RIGHT{1.0F, 0.5F};
inline constexpr Vec2 Vec2::ANCHOR_MIDDLE_LEFT{0.0F, 0.5F};
inline constexpr Vec2 Vec2::ANCHOR_MIDDLE_TOP{0.5F, 1.0F};
inline constexpr Vec2 Vec2::ANCHOR_MIDDLE_BOTTOM{0.5F, 0.0F};

inline Vec2 operator*(float s, const Vec2 &v) { return v * s; }

// (B - A) x (D - C), the z of the 2D cross product.
float crossProduct2Vector(const Vec2 &A, const Vec2 &B, const Vec2 &C, const Vec2 &D);

// Overlap of the ranges [A, B] and [C, D] (either order); S and E receive its start and
// end when given. False, writing nothing, when the ranges are apart.
bool isOneDimensionSegmentOverlap(float A, float B, float C, float D, float *S = nullptr, float *E = nullptr);

} // namespace ox
