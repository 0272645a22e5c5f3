#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "math/MathUtil.h"
#include "math/Vec3.h"
#include "math/Vec4.h"

namespace ox {

class Quaternion;

// A 4x4 float matrix, column-major: element (row r, column c) at m[c * 4 + r]; vectors are
// columns multiplied on the right (p' = M p), translation in m[12..14]. Operations that change
// a matrix by a transform multiply on the right, so the transform acts in local space.
// The identity by default. Static forms write `dst` last; it may alias an input.
class Mat4 {
public:
    float m[16];

    constexpr Mat4() : m{1.0F, 0.0F, 0.0F, 0.0F, 0.0F, 1.0F, 0.0F, 0.0F, 0.0F, 0.0F, 1.0F, 0.0F, 0.0F, 0.0F, 0.0F, 1.0F} {}
    // Column by column: the first four values are the first column.
    constexpr Mat4(float m00, float m01, float m02, float m03, float m04, float m05, float m06, float m07, float m08,
                   float m09, float m10, float m11, float m12, float m13, float m14, float m15)
    : m{m00, m01, m02, m03, m04, m05, m06, m07, m08, m09, m10, m11, m12, m13, m14, m15} {}
    explicit Mat4(const float *array) { set(array); }
    Mat4(const Mat4 &) = default;
    Mat4 &operator=(const Mat4 &) = default;

    void set(float m00, float m01, float m02, float m03, float m04, float m05, float m06, float m07, float m08,
             float m09, float m10, float m11, float m12, float m13, float m14, float m15);
    void set(const float *array);
    void set(const Mat4 &mat) { *this = mat; }
    void setIdentity();
    void setZero();
    Mat4 clone() const { return *this; }

    // View matrix of a camera at eye looking at target.
    static void createLookAt(const Vec3 &eye, const Vec3 &target, const Vec3 &up, Mat4 *dst);
    static void createLookAt(float eyeX, float eyeY, float eyeZ, float targetX, float targetY, float targetZ,
                             float upX, float upY, float upZ, Mat4 *dst);
    // clipDepthMin is the device's near clip depth (-1 or 0), clipSignY its y direction (1 or
    // -1), preRotation the surface orientation 0-3 (identity, 90, 180, 270 degrees); an index
    // outside 0-3 is taken as 0.
    static void createPerspective(float fov, float aspect, float nearZ, float farZ, bool fovIsVertical,
                                  float clipDepthMin, float clipSignY, int preRotation, Mat4 *dst);
    // The six-value forms use clip depth -1..1, y up and no pre-rotation.
    static void createOrthographic(float left, float right, float bottom, float top, float nearZ, float farZ,
                                   Mat4 *dst);
    static void createOrthographicOffCenter(float left, float right, float bottom, float top, float nearZ, float farZ,
                                            Mat4 *dst);
    static void createOrthographicOffCenter(float left, float right, float bottom, float top, float nearZ, float farZ,
                                            float clipDepthMin, float clipSignY, int preRotation, Mat4 *dst);
    // Turns an object at objectPos to face the eye; eyeForward is used when the two coincide.
    static void createBillboard(const Vec3 &objectPos, const Vec3 &eyePos, const Vec3 &eyeUp, Mat4 *dst);
    static void createBillboard(const Vec3 &objectPos, const Vec3 &eyePos, const Vec3 &eyeUp,
                                const Vec3 &eyeForward, Mat4 *dst);

    static void createScale(const Vec3 &scale, Mat4 *dst);
    static void createScale(float x, float y, float z, Mat4 *dst);
    static void createRotation(const Quaternion &q, Mat4 *dst);
    // dst is not written when the axis is shorter than math::EPSILON.
    static void createRotation(const Vec3 &axis, float angle, Mat4 *dst);
    static void createRotationX(float angle, Mat4 *dst);
    static void createRotationY(float angle, Mat4 *dst);
    static void createRotationZ(float angle, Mat4 *dst);
    static void createTranslation(const Vec3 &translation, Mat4 *dst);
    static void createTranslation(float x, float y, float z, Mat4 *dst);
    // T(t) * R(q), and T(t) * R(q) * S(s).
    static void fromRT(const Quaternion &q, const Vec3 &t, Mat4 *dst);
    static void fromRTS(const Quaternion &q, const Vec3 &t, const Vec3 &s, Mat4 *dst);
    static bool toRTS(const Mat4 &m, Quaternion *q, Vec3 *t, Vec3 *s);

    // Splits an affine transform into scale, rotation and translation; each output is
    // optional. A mirroring puts its sign on the x scale. False, with the identity rotation,
    // when a scale component is below 2e-37.
    bool decompose(Vec3 *scale, Quaternion *rotation, Vec3 *translation) const;
    bool getScale(Vec3 *scale) const { return decompose(scale, nullptr, nullptr); }
    bool getRotation(Quaternion *rotation) const { return decompose(nullptr, rotation, nullptr); }
    void getTranslation(Vec3 *translation) const;

    // Directions of the local axes (first three elements of columns 0-2).
    void getRightVector(Vec3 *dst) const;
    void getLeftVector(Vec3 *dst) const;
    void getUpVector(Vec3 *dst) const;
    void getDownVector(Vec3 *dst) const;
    void getBackVector(Vec3 *dst) const;
    void getForwardVector(Vec3 *dst) const;

    float determinant() const;
    // False, leaving the matrix unchanged, when |determinant| <= 2e-37.
    bool inverse();
    Mat4 getInversed() const;
    // The normal matrix: upper 3x3 of transpose(inverse(m)), the rest identity. dst is not
    // written when m is singular.
    static void inverseTranspose(const Mat4 &m, Mat4 *dst);
    // Bitwise equality with IDENTITY (-0 does not match).
    bool isIdentity() const;

    void add(float scalar) { add(scalar, this); }
    void add(float scalar, Mat4 *dst) const { MathUtil::addMatrix(m, scalar, dst->m); }
    void add(const Mat4 &mat) { add(*this, mat, this); }
    static void add(const Mat4 &m1, const Mat4 &m2, Mat4 *dst) { MathUtil::addMatrix(m1.m, m2.m, dst->m); }
    void subtract(const Mat4 &mat) { subtract(*this, mat, this); }
    static void subtract(const Mat4 &m1, const Mat4 &m2, Mat4 *dst) { MathUtil::subtractMatrix(m1.m, m2.m, dst->m); }
    void multiply(float scalar) { multiply(scalar, this); }
    void multiply(float scalar, Mat4 *dst) const { multiply(*this, scalar, dst); }
    static void multiply(const Mat4 &mat, float scalar, Mat4 *dst) { MathUtil::multiplyMatrix(mat.m, scalar, dst->m); }
    // this = this * mat.
    void multiply(const Mat4 &mat) { multiply(*this, mat, this); }
    // dst = m1 * m2: m2 applies first.
    static void multiply(const Mat4 &m1, const Mat4 &m2, Mat4 *dst) { MathUtil::multiplyMatrix(m1.m, m2.m, dst->m); }
    void negate() { MathUtil::negateMatrix(m, m); }
    Mat4 getNegated() const;

    // this * R, this * S, this * T; the forms with dst leave this unchanged.
    void rotate(const Quaternion &q) { rotate(q, this); }
    void rotate(const Quaternion &q, Mat4 *dst) const;
    void rotate(const Vec3 &axis, float angle) { rotate(axis, angle, this); }
    void rotate(const Vec3 &axis, float angle, Mat4 *dst) const;
    void rotateX(float angle) { rotateX(angle, this); }
    void rotateX(float angle, Mat4 *dst) const;
    void rotateY(float angle) { rotateY(angle, this); }
    void rotateY(float angle, Mat4 *dst) const;
    void rotateZ(float angle) { rotateZ(angle, this); }
    void rotateZ(float angle, Mat4 *dst) const;
    void scale(float value) { scale(value, value, value, this); }
    void scale(float value, Mat4 *dst) const { scale(value, value, value, dst); }
    void scale(float x, float y, float z) { scale(x, y, z, this); }
    void scale(float x, float y, float z, Mat4 *dst) const;
    void scale(const Vec3 &s) { scale(s.x, s.y, s.z, this); }
    void scale(const Vec3 &s, Mat4 *dst) const { scale(s.x, s.y, s.z, dst); }
    void translate(float x, float y, float z) { translate(x, y, z, this); }
    void translate(float x, float y, float z, Mat4 *dst) const;
    void translate(const Vec3 &t) { translate(t.x, t.y, t.z, this); }
    void translate(const Vec3 &t, Mat4 *dst) const { translate(t.x, t.y, t.z, dst); }

    // M * v over all four components.
    void transformVector(Vec4 *vector) const { transformVector(*vector, vector); }
    void transformVector(const Vec4 &vector, Vec4 *dst) const;

    void transpose() { MathUtil::transposeMatrix(m, m); }
    Mat4 getTransposed() const;

    // Element-wise within precision * max(1, |a|, |b|); an infinite element never matches.
    bool approxEquals(const Mat4 &other, float precision) const;

    Mat4 operator*(const Mat4 &mat) const {
        Mat4 r;
        multiply(*this, mat, &r);
        return r;
    }
    Mat4 &operator*=(const Mat4 &mat) {
        multiply(mat);
        return *this;
    }
    bool operator==(const Mat4 &mat) const;
    bool operator!=(const Mat4 &mat) const { return !(*this == mat); }

    static const Mat4 IDENTITY;
    static const Mat4 ZERO;
};

inline constexpr Mat4 Mat4::IDENTITY{};
inline constexpr Mat4 Mat4::ZERO{0.0F, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F,
                                 0.0F, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F, 0.0F};

namespace math {

// The divisor of a transformed point: points whose w' is (nearly) zero or NaN stay undivided;
// an infinite w' divides (to zero). The choice is made on bits rather than by a branch, so
// that loops over many points still vectorise.
inline float perspectiveScale(float w) {
    const uint32_t keep = 0U - static_cast<uint32_t>(std::fabs(w) > 1e-6F);
    const uint32_t divisor = (std::bit_cast<uint32_t>(w) & keep) | (std::bit_cast<uint32_t>(1.0F) & ~keep);
    return 1.0F / std::bit_cast<float>(divisor);
}

// The portable point transform: sums in the same order as the vector form, so both agree to the bit.
inline void transformPoint(const Vec3 &v, const Mat4 &mat, Vec3 *dst);

} // namespace math

// Inline so that loops over many points keep the matrix columns in registers.
inline void Vec3::transformMat4(const Vec3 &v, const Mat4 &mat, Vec3 *dst) {
#if OX_MATH_SSE
    __m128 c[4];
    math::sse::load(mat.m, c);
    __m128 r = _mm_add_ps(_mm_mul_ps(c[0], _mm_set1_ps(v.x)), _mm_mul_ps(c[1], _mm_set1_ps(v.y)));
    r = _mm_add_ps(r, _mm_mul_ps(c[2], _mm_set1_ps(v.z)));
    r = _mm_add_ps(r, c[3]);
    // perspectiveScale in all four lanes, without leaving the vector registers.
    const __m128 one = _mm_set1_ps(1.0F);
    const __m128 w = math::sse::splat<3>(r);
    const __m128 keep = _mm_cmpgt_ps(_mm_andnot_ps(_mm_set1_ps(-0.0F), w), _mm_set1_ps(1e-6F));
    const __m128 divisor = _mm_or_ps(_mm_and_ps(keep, w), _mm_andnot_ps(keep, one));
    r = _mm_mul_ps(r, _mm_div_ps(one, divisor));
    _mm_storel_pi(reinterpret_cast<__m64 *>(dst), r);
    dst->z = _mm_cvtss_f32(_mm_movehl_ps(r, r));
#else
    math::transformPoint(v, mat, dst);
#endif
}

inline void math::transformPoint(const Vec3 &v, const Mat4 &mat, Vec3 *dst) {
    const float *m = mat.m;
    const float x = m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12];
    const float y = m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13];
    const float z = m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14];
    const float s = perspectiveScale(m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15]);
    dst->set(x * s, y * s, z * s);
}

inline void Vec3::transformMat4(const Vec3 &v, const Mat4 &mat) { transformMat4(v, mat, this); }

inline void Mat4::transformVector(const Vec4 &vector, Vec4 *dst) const {
    float out[4];
    MathUtil::transformVec4(m, vector.x, vector.y, vector.z, vector.w, out);
    dst->set(out);
}

} // namespace ox
