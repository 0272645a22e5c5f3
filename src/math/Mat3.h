#pragma once

#include "math/Vec2.h"
#include "math/Vec3.h"

namespace ox {

class Mat4;
class Quaternion;

// A 3x3 float matrix, column-major: element (row r, column c) at m[c * 3 + r]. Used for
// normal matrices, 2D transforms and orientation frames. The identity by default.
class Mat3 {
public:
    float m[9];

    constexpr Mat3() : m{1.0F, 0.0F, 0.0F, 0.0F, 1.0F, 0.0F, 0.0F, 0.0F, 1.0F} {}
    // Column by column: the first three values are the first column.
    constexpr Mat3(float m00, float m01, float m02, float m03, float m04, float m05, float m06, float m07, float m08)
    : m{m00, m01, m02, m03, m04, m05, m06, m07, m08} {}
    explicit Mat3(const float *array);
    Mat3(const Mat3 &) = default;
    Mat3 &operator=(const Mat3 &) = default;

    void set(float m00, float m01, float m02, float m03, float m04, float m05, float m06, float m07, float m08);
    void set(const float *array);
    void set(const Mat3 &mat) { *this = mat; }

    static void identity(Mat3 &mat);

    void transpose();
    static void transpose(const Mat3 &mat, Mat3 *dst);
    float determinant() const;
    // dst * mat = det * I.
    static void adjoint(const Mat3 &mat, Mat3 *dst);
    // A singular matrix (determinant exactly 0) becomes all zeros.
    void inverse();

    static void multiply(const Mat3 &a, const Mat3 &b, Mat3 *dst);
    static void add(const Mat3 &a, const Mat3 &b, Mat3 *dst);
    static void subtract(const Mat3 &a, const Mat3 &b, Mat3 *dst);

    // 2D transforms in homogeneous form, applied on the right of mat.
    static void translate(const Mat3 &mat, const Vec2 &v, Mat3 *dst);
    static void rotate(const Mat3 &mat, float radians, Mat3 *dst);
    static void scale(const Mat3 &mat, const Vec2 &v, Mat3 *dst);
    static void fromTranslation(const Vec2 &v, Mat3 *dst);
    static void fromRotation(float radians, Mat3 *dst);
    static void fromScaling(const Vec2 &v, Mat3 *dst);

    // Upper-left 3x3 of a Mat4.
    static void fromMat4(const Mat4 &mat, Mat3 *dst);
    // Rotation matrix of q, which is not normalised first.
    static void fromQuat(const Quaternion &q, Mat3 *dst);
    // Columns (x, y, view) with x = normalize(up x view), y = view x x; the identity when view
    // is near zero or parallel to up. view is expected to be of unit length.
    static void fromViewUp(const Vec3 &view, Mat3 *dst);
    static void fromViewUp(const Vec3 &view, const Vec3 &up, Mat3 *dst);

    // Element-wise within precision * max(1, |a|, |b|); an infinite element never matches.
    bool approxEquals(const Mat3 &other, float precision) const;

    static const Mat3 IDENTITY;
    static const Mat3 ZERO;
};

inline constexpr Mat3 Mat3::IDENTITY{};
inline constexpr Mat3 Mat3::ZERO{0.0F, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F};

} // namespace ox
