#include "math/Mat3.h"

#include <cmath>
#include <cstring>

#include "math/Mat4.h"
#include "math/Math.h"
#include "math/Quaternion.h"
#include "math/internal/ApproxEquals.h"
#include "math/internal/QuatRotation.h"

namespace ox {

Mat3::Mat3(const float *array) { set(array); }

void Mat3::set(float m00, float m01, float m02, float m03, float m04, float m05, float m06, float m07, float m08) {
    *this = Mat3(m00, m01, m02, m03, m04, m05, m06, m07, m08);
}

void Mat3::set(const float *array) { std::memcpy(m, array, sizeof(m)); }

void Mat3::identity(Mat3 &mat) { mat = IDENTITY; }

void Mat3::transpose() { transpose(*this, this); }

void Mat3::transpose(const Mat3 &mat, Mat3 *dst) {
    const float *a = mat.m;
    *dst = Mat3(a[0], a[3], a[6], a[1], a[4], a[7], a[2], a[5], a[8]);
}

float Mat3::determinant() const {
    const float *a = m;
    return a[0] * (a[8] * a[4] - a[5] * a[7]) + a[1] * (-a[8] * a[3] + a[5] * a[6]) + a[2] * (a[7] * a[3] - a[4] * a[6]);
}

void Mat3::adjoint(const Mat3 &mat, Mat3 *dst) {
    const float *a = mat.m;
    *dst = Mat3(a[4] * a[8] - a[5] * a[7], a[2] * a[7] - a[1] * a[8], a[1] * a[5] - a[2] * a[4],
                a[5] * a[6] - a[3] * a[8], a[0] * a[8] - a[2] * a[6], a[2] * a[3] - a[0] * a[5],
                a[3] * a[7] - a[4] * a[6], a[1] * a[6] - a[0] * a[7], a[0] * a[4] - a[1] * a[3]);
}

void Mat3::inverse() {
    const float det = determinant();
    if (det == 0.0F) {
        *this = ZERO;
        return;
    }
    adjoint(*this, this);
    const float inv = 1.0F / det;
    for (float &v : m) {
        v *= inv;
    }
}

void Mat3::multiply(const Mat3 &a, const Mat3 &b, Mat3 *dst) {
    float r[9];
    for (int c = 0; c < 3; ++c) {
        for (int row = 0; row < 3; ++row) {
            r[c * 3 + row] = a.m[row] * b.m[c * 3] + a.m[3 + row] * b.m[c * 3 + 1] + a.m[6 + row] * b.m[c * 3 + 2];
        }
    }
    dst->set(r);
}

void Mat3::add(const Mat3 &a, const Mat3 &b, Mat3 *dst) {
    for (int i = 0; i < 9; ++i) {
        dst->m[i] = a.m[i] + b.m[i];
    }
}

void Mat3::subtract(const Mat3 &a, const Mat3 &b, Mat3 *dst) {
    for (int i = 0; i < 9; ++i) {
        dst->m[i] = a.m[i] - b.m[i];
    }
}

void Mat3::translate(const Mat3 &mat, const Vec2 &v, Mat3 *dst) {
    const float *a = mat.m;
    *dst = Mat3(a[0], a[1], a[2], a[3], a[4], a[5], v.x * a[0] + v.y * a[3] + a[6], v.x * a[1] + v.y * a[4] + a[7],
                v.x * a[2] + v.y * a[5] + a[8]);
}

void Mat3::rotate(const Mat3 &mat, float radians, Mat3 *dst) {
    const float *a = mat.m;
    const float s = std::sin(radians);
    const float c = std::cos(radians);
    *dst = Mat3(c * a[0] + s * a[3], c * a[1] + s * a[4], c * a[2] + s * a[5], c * a[3] - s * a[0],
                c * a[4] - s * a[1], c * a[5] - s * a[2], a[6], a[7], a[8]);
}

void Mat3::scale(const Mat3 &mat, const Vec2 &v, Mat3 *dst) {
    const float *a = mat.m;
    *dst = Mat3(v.x * a[0], v.x * a[1], v.x * a[2], v.y * a[3], v.y * a[4], v.y * a[5], a[6], a[7], a[8]);
}

void Mat3::fromTranslation(const Vec2 &v, Mat3 *dst) {
    *dst = Mat3(1.0F, 0.0F, 0.0F, 0.0F, 1.0F, 0.0F, v.x, v.y, 1.0F);
}

void Mat3::fromRotation(float radians, Mat3 *dst) {
    const float s = std::sin(radians);
    const float c = std::cos(radians);
    *dst = Mat3(c, s, 0.0F, -s, c, 0.0F, 0.0F, 0.0F, 1.0F);
}

void Mat3::fromScaling(const Vec2 &v, Mat3 *dst) { *dst = Mat3(v.x, 0.0F, 0.0F, 0.0F, v.y, 0.0F, 0.0F, 0.0F, 1.0F); }

void Mat3::fromMat4(const Mat4 &mat, Mat3 *dst) {
    const float *a = mat.m;
    *dst = Mat3(a[0], a[1], a[2], a[4], a[5], a[6], a[8], a[9], a[10]);
}

void Mat3::fromQuat(const Quaternion &q, Mat3 *dst) { math::rotationColumns(q, dst->m); }

void Mat3::fromViewUp(const Vec3 &view, Mat3 *dst) { fromViewUp(view, Vec3::UNIT_Y, dst); }

void Mat3::fromViewUp(const Vec3 &view, const Vec3 &up, Mat3 *dst) {
    constexpr float EPSILON_SQR = math::EPSILON * math::EPSILON;
    if (view.lengthSquared() < EPSILON_SQR) {
        *dst = IDENTITY;
        return;
    }
    Vec3 xAxis;
    Vec3::cross(up, view, &xAxis);
    xAxis.normalize();
    if (xAxis.lengthSquared() < EPSILON_SQR) {
        *dst = IDENTITY;
        return;
    }
    Vec3 yAxis;
    Vec3::cross(view, xAxis, &yAxis);
    *dst = Mat3(xAxis.x, xAxis.y, xAxis.z, yAxis.x, yAxis.y, yAxis.z, view.x, view.y, view.z);
}

bool Mat3::approxEquals(const Mat3 &other, float precision) const {
    return math::approxEqualArrays(m, other.m, 9, precision);
}

} // namespace ox
