#include "math/Mat4.h"

#include <cmath>
#include <cstring>

#include "math/Math.h"
#include "math/Quaternion.h"
#include "math/internal/ApproxEquals.h"
#include "math/internal/QuatRotation.h"

namespace ox {

namespace {

// Surface pre-rotation (t0, t1, t2, t3): identity, 90, 180 and 270 degrees.
constexpr float PRE_ROTATION[4][4] = {
    {1.0F, 0.0F, 0.0F, 1.0F},
    {0.0F, 1.0F, -1.0F, 0.0F},
    {-1.0F, 0.0F, 0.0F, -1.0F},
    {0.0F, -1.0F, 1.0F, 0.0F},
};

const float *preRotation(int index) { return PRE_ROTATION[(index >= 0 && index < 4) ? index : 0]; }

} // namespace

void Mat4::set(float m00, float m01, float m02, float m03, float m04, float m05, float m06, float m07, float m08,
               float m09, float m10, float m11, float m12, float m13, float m14, float m15) {
    *this = Mat4(m00, m01, m02, m03, m04, m05, m06, m07, m08, m09, m10, m11, m12, m13, m14, m15);
}

void Mat4::set(const float *array) { std::memcpy(m, array, sizeof(m)); }

void Mat4::setIdentity() { *this = IDENTITY; }

void Mat4::setZero() { *this = ZERO; }

void Mat4::createLookAt(const Vec3 &eye, const Vec3 &target, const Vec3 &up, Mat4 *dst) {
    const Vec3 upN = up.getNormalized();
    const Vec3 zAxis = (eye - target).getNormalized();
    Vec3 xAxis;
    Vec3::cross(upN, zAxis, &xAxis);
    xAxis.normalize();
    Vec3 yAxis;
    Vec3::cross(zAxis, xAxis, &yAxis);
    yAxis.normalize();

    float *d = dst->m;
    d[0] = xAxis.x;
    d[1] = yAxis.x;
    d[2] = zAxis.x;
    d[3] = 0.0F;
    d[4] = xAxis.y;
    d[5] = yAxis.y;
    d[6] = zAxis.y;
    d[7] = 0.0F;
    d[8] = xAxis.z;
    d[9] = yAxis.z;
    d[10] = zAxis.z;
    d[11] = 0.0F;
    d[12] = -xAxis.dot(eye);
    d[13] = -yAxis.dot(eye);
    d[14] = -zAxis.dot(eye);
    d[15] = 1.0F;
}

void Mat4::createLookAt(float eyeX, float eyeY, float eyeZ, float targetX, float targetY, float targetZ, float upX,
                        float upY, float upZ, Mat4 *dst) {
    createLookAt(Vec3(eyeX, eyeY, eyeZ), Vec3(targetX, targetY, targetZ), Vec3(upX, upY, upZ), dst);
}

void Mat4::createPerspective(float fov, float aspect, float nearZ, float farZ, bool fovIsVertical,
                             float clipDepthMin, float clipSignY, int preRotationIndex, Mat4 *dst) {
    const float f = 1.0F / std::tan(fov * 0.5F);
    const float sx = fovIsVertical ? f / aspect : f;
    const float sy = (fovIsVertical ? f : f * aspect) * clipSignY;
    const float *t = preRotation(preRotationIndex);

    *dst = ZERO;
    float *d = dst->m;
    d[0] = sx * t[0];
    d[1] = sx * t[1];
    d[4] = sy * t[2];
    d[5] = sy * t[3];
    d[10] = (farZ - clipDepthMin * nearZ) / (nearZ - farZ);
    d[11] = -1.0F;
    d[14] = nearZ * farZ * (1.0F - clipDepthMin) / (nearZ - farZ);
}

void Mat4::createOrthographic(float left, float right, float bottom, float top, float nearZ, float farZ, Mat4 *dst) {
    createOrthographicOffCenter(left, right, bottom, top, nearZ, farZ, dst);
}

void Mat4::createOrthographicOffCenter(float left, float right, float bottom, float top, float nearZ, float farZ,
                                       Mat4 *dst) {
    *dst = ZERO;
    float *d = dst->m;
    d[0] = 2.0F / (right - left);
    d[5] = 2.0F / (top - bottom);
    d[10] = 2.0F / (nearZ - farZ);
    d[12] = (left + right) / (left - right);
    d[13] = (bottom + top) / (bottom - top);
    d[14] = (nearZ + farZ) / (nearZ - farZ);
    d[15] = 1.0F;
}

void Mat4::createOrthographicOffCenter(float left, float right, float bottom, float top, float nearZ, float farZ,
                                       float clipDepthMin, float clipSignY, int preRotationIndex, Mat4 *dst) {
    const float lr = 1.0F / (left - right);
    const float bt = clipSignY / (bottom - top);
    const float nf = 1.0F / (nearZ - farZ);
    const float sx = -2.0F * lr;
    const float sy = -2.0F * bt;
    const float tx = (left + right) * lr;
    const float ty = (bottom + top) * bt;
    const float *t = preRotation(preRotationIndex);

    *dst = ZERO;
    float *d = dst->m;
    d[0] = sx * t[0];
    d[1] = sx * t[1];
    d[4] = sy * t[2];
    d[5] = sy * t[3];
    d[10] = (1.0F - clipDepthMin) * nf;
    d[12] = tx * t[0] + ty * t[2];
    d[13] = tx * t[1] + ty * t[3];
    d[14] = (nearZ - clipDepthMin * farZ) * nf;
    d[15] = 1.0F;
}

namespace {

void billboard(const Vec3 &objectPos, const Vec3 &eyePos, const Vec3 &eyeUp, const Vec3 *eyeForward, Mat4 *dst) {
    const Vec3 toEye = eyePos - objectPos;
    const float q = toEye.lengthSquared();
    Mat4::createTranslation(objectPos, dst);
    if (eyeForward == nullptr && q <= 1e-6F) {
        return;
    }
    const Vec3 target = q > 1e-6F ? eyePos : objectPos - *eyeForward;
    Mat4 look;
    Mat4::createLookAt(objectPos, target, eyeUp, &look);
    // The billboard's rotation undoes the view's: the transpose of its 3x3.
    float *d = dst->m;
    const float *l = look.m;
    d[0] = l[0];
    d[1] = l[4];
    d[2] = l[8];
    d[4] = l[1];
    d[5] = l[5];
    d[6] = l[9];
    d[8] = l[2];
    d[9] = l[6];
    d[10] = l[10];
}

} // namespace

void Mat4::createBillboard(const Vec3 &objectPos, const Vec3 &eyePos, const Vec3 &eyeUp, Mat4 *dst) {
    billboard(objectPos, eyePos, eyeUp, nullptr, dst);
}

void Mat4::createBillboard(const Vec3 &objectPos, const Vec3 &eyePos, const Vec3 &eyeUp, const Vec3 &eyeForward,
                           Mat4 *dst) {
    billboard(objectPos, eyePos, eyeUp, &eyeForward, dst);
}

void Mat4::createScale(const Vec3 &scale, Mat4 *dst) { createScale(scale.x, scale.y, scale.z, dst); }

void Mat4::createScale(float x, float y, float z, Mat4 *dst) {
    *dst = IDENTITY;
    dst->m[0] = x;
    dst->m[5] = y;
    dst->m[10] = z;
}

void Mat4::createRotation(const Quaternion &q, Mat4 *dst) {
    float r[9];
    math::rotationColumns(q, r);
    *dst = Mat4(r[0], r[1], r[2], 0.0F, r[3], r[4], r[5], 0.0F, r[6], r[7], r[8], 0.0F, 0.0F, 0.0F, 0.0F, 1.0F);
}

void Mat4::createRotation(const Vec3 &axis, float angle, Mat4 *dst) {
    const float l = axis.length();
    if (l < math::EPSILON) {
        return;
    }
    const float x = axis.x / l;
    const float y = axis.y / l;
    const float z = axis.z / l;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float t = 1.0F - c;
    *dst = Mat4(t * x * x + c, t * x * y + s * z, t * x * z - s * y, 0.0F,
                t * x * y - s * z, t * y * y + c, t * y * z + s * x, 0.0F,
                t * x * z + s * y, t * y * z - s * x, t * z * z + c, 0.0F,
                0.0F, 0.0F, 0.0F, 1.0F);
}

void Mat4::createRotationX(float angle, Mat4 *dst) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    *dst = Mat4(1.0F, 0.0F, 0.0F, 0.0F, 0.0F, c, s, 0.0F, 0.0F, -s, c, 0.0F, 0.0F, 0.0F, 0.0F, 1.0F);
}

void Mat4::createRotationY(float angle, Mat4 *dst) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    *dst = Mat4(c, 0.0F, -s, 0.0F, 0.0F, 1.0F, 0.0F, 0.0F, s, 0.0F, c, 0.0F, 0.0F, 0.0F, 0.0F, 1.0F);
}

void Mat4::createRotationZ(float angle, Mat4 *dst) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    *dst = Mat4(c, s, 0.0F, 0.0F, -s, c, 0.0F, 0.0F, 0.0F, 0.0F, 1.0F, 0.0F, 0.0F, 0.0F, 0.0F, 1.0F);
}

void Mat4::createTranslation(const Vec3 &translation, Mat4 *dst) {
    createTranslation(translation.x, translation.y, translation.z, dst);
}

void Mat4::createTranslation(float x, float y, float z, Mat4 *dst) {
    *dst = IDENTITY;
    dst->m[12] = x;
    dst->m[13] = y;
    dst->m[14] = z;
}

void Mat4::fromRT(const Quaternion &q, const Vec3 &t, Mat4 *dst) { fromRTS(q, t, Vec3::ONE, dst); }

void Mat4::fromRTS(const Quaternion &q, const Vec3 &t, const Vec3 &s, Mat4 *dst) {
    float r[9];
    math::rotationColumns(q, r);
    *dst = Mat4(r[0] * s.x, r[1] * s.x, r[2] * s.x, 0.0F,
                r[3] * s.y, r[4] * s.y, r[5] * s.y, 0.0F,
                r[6] * s.z, r[7] * s.z, r[8] * s.z, 0.0F,
                t.x, t.y, t.z, 1.0F);
}

bool Mat4::toRTS(const Mat4 &m, Quaternion *q, Vec3 *t, Vec3 *s) { return m.decompose(s, q, t); }

bool Mat4::decompose(Vec3 *scale, Quaternion *rotation, Vec3 *translation) const {
    if (translation != nullptr) {
        getTranslation(translation);
    }
    if (scale == nullptr && rotation == nullptr) {
        return true;
    }
    Vec3 xAxis(m[0], m[1], m[2]);
    Vec3 yAxis(m[4], m[5], m[6]);
    Vec3 zAxis(m[8], m[9], m[10]);
    float sx = xAxis.length();
    const float sy = yAxis.length();
    const float sz = zAxis.length();
    if (determinant() < 0.0F) {
        sx = -sx;
    }
    if (scale != nullptr) {
        scale->set(sx, sy, sz);
    }
    if (rotation == nullptr) {
        return true;
    }
    constexpr float TINY = 2e-37F;
    if (std::fabs(sx) < TINY || std::fabs(sy) < TINY || std::fabs(sz) < TINY) {
        rotation->setIdentity();
        return false;
    }
    xAxis /= sx;
    yAxis /= sy;
    zAxis /= sz;

    const float trace = xAxis.x + yAxis.y + zAxis.z;
    if (trace > 0.0F) {
        const float s = 0.5F / std::sqrt(trace + 1.0F);
        rotation->set((yAxis.z - zAxis.y) * s, (zAxis.x - xAxis.z) * s, (xAxis.y - yAxis.x) * s, 0.25F / s);
    } else if (xAxis.x > yAxis.y && xAxis.x > zAxis.z) {
        const float s = 0.5F / std::sqrt(1.0F + xAxis.x - yAxis.y - zAxis.z);
        rotation->set(0.25F / s, (yAxis.x + xAxis.y) * s, (zAxis.x + xAxis.z) * s, (yAxis.z - zAxis.y) * s);
    } else if (yAxis.y > zAxis.z) {
        const float s = 0.5F / std::sqrt(1.0F + yAxis.y - xAxis.x - zAxis.z);
        rotation->set((yAxis.x + xAxis.y) * s, 0.25F / s, (zAxis.y + yAxis.z) * s, (zAxis.x - xAxis.z) * s);
    } else {
        const float s = 0.5F / std::sqrt(1.0F + zAxis.z - xAxis.x - yAxis.y);
        rotation->set((zAxis.x + xAxis.z) * s, (zAxis.y + yAxis.z) * s, 0.25F / s, (xAxis.y - yAxis.x) * s);
    }
    return true;
}

void Mat4::getTranslation(Vec3 *translation) const {
    if (translation != nullptr) {
        translation->set(m[12], m[13], m[14]);
    }
}

void Mat4::getRightVector(Vec3 *dst) const { dst->set(m[0], m[1], m[2]); }

void Mat4::getLeftVector(Vec3 *dst) const { dst->set(-m[0], -m[1], -m[2]); }

void Mat4::getUpVector(Vec3 *dst) const { dst->set(m[4], m[5], m[6]); }

void Mat4::getDownVector(Vec3 *dst) const { dst->set(-m[4], -m[5], -m[6]); }

void Mat4::getBackVector(Vec3 *dst) const { dst->set(m[8], m[9], m[10]); }

void Mat4::getForwardVector(Vec3 *dst) const { dst->set(-m[8], -m[9], -m[10]); }

float Mat4::determinant() const {
#if OX_MATH_SSE
    __m128 c[4];
    math::sse::load(m, c);
    return math::sse::determinant(c);
#else
    return math::scalar::determinant(m);
#endif
}

bool Mat4::inverse() {
#if OX_MATH_SSE
    __m128 c[4];
    math::sse::load(m, c);
    if (!math::sse::inverse(c, c)) {
        return false;
    }
    math::sse::store(c, m);
    return true;
#else
    return math::scalar::inverse(m, m);
#endif
}

Mat4 Mat4::getInversed() const {
    Mat4 r(*this);
    r.inverse();
    return r;
}

void Mat4::inverseTranspose(const Mat4 &mat, Mat4 *dst) {
    const float *a = mat.m;
    const math::scalar::Minors s = math::scalar::minors(a);
    const float det = math::scalar::determinant(s);
    if (det == 0.0F) {
        return;
    }
    const float *b = s.b;
    const float inv = 1.0F / det;
    // Rows of the inverse's upper 3x3 become the columns of dst.
    *dst = Mat4((a[5] * b[11] - a[6] * b[10] + a[7] * b[9]) * inv,
                (a[6] * b[8] - a[4] * b[11] - a[7] * b[7]) * inv,
                (a[4] * b[10] - a[5] * b[8] + a[7] * b[6]) * inv,
                0.0F,
                (a[2] * b[10] - a[1] * b[11] - a[3] * b[9]) * inv,
                (a[0] * b[11] - a[2] * b[8] + a[3] * b[7]) * inv,
                (a[1] * b[8] - a[0] * b[10] - a[3] * b[6]) * inv,
                0.0F,
                (a[13] * b[5] - a[14] * b[4] + a[15] * b[3]) * inv,
                (a[14] * b[2] - a[12] * b[5] - a[15] * b[1]) * inv,
                (a[12] * b[4] - a[13] * b[2] + a[15] * b[0]) * inv,
                0.0F,
                0.0F, 0.0F, 0.0F, 1.0F);
}

bool Mat4::isIdentity() const { return std::memcmp(m, IDENTITY.m, sizeof(m)) == 0; }

Mat4 Mat4::getNegated() const {
    Mat4 r(*this);
    r.negate();
    return r;
}

void Mat4::rotate(const Quaternion &q, Mat4 *dst) const {
    Mat4 r;
    createRotation(q, &r);
    multiply(*this, r, dst);
}

void Mat4::rotate(const Vec3 &axis, float angle, Mat4 *dst) const {
    Mat4 r;
    createRotation(axis, angle, &r);
    multiply(*this, r, dst);
}

void Mat4::rotateX(float angle, Mat4 *dst) const {
    Mat4 r;
    createRotationX(angle, &r);
    multiply(*this, r, dst);
}

void Mat4::rotateY(float angle, Mat4 *dst) const {
    Mat4 r;
    createRotationY(angle, &r);
    multiply(*this, r, dst);
}

void Mat4::rotateZ(float angle, Mat4 *dst) const {
    Mat4 r;
    createRotationZ(angle, &r);
    multiply(*this, r, dst);
}

void Mat4::scale(float x, float y, float z, Mat4 *dst) const {
    const float s[4] = {x, y, z, 1.0F};
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            dst->m[c * 4 + r] = m[c * 4 + r] * s[c];
        }
    }
}

void Mat4::translate(float x, float y, float z, Mat4 *dst) const {
    // this * T(x, y, z) only moves the last column to this * (x, y, z, 1).
    float column[4];
    MathUtil::transformVec4(m, x, y, z, 1.0F, column);
    if (dst != this) {
        std::memcpy(dst->m, m, 12 * sizeof(float));
    }
    std::memcpy(dst->m + 12, column, sizeof(column));
}

Mat4 Mat4::getTransposed() const {
    Mat4 r(*this);
    r.transpose();
    return r;
}

bool Mat4::approxEquals(const Mat4 &other, float precision) const {
    return math::approxEqualArrays(m, other.m, 16, precision);
}

bool Mat4::operator==(const Mat4 &mat) const {
    for (int i = 0; i < 16; ++i) {
        if (m[i] != mat.m[i]) {
            return false;
        }
    }
    return true;
}

} // namespace ox
