#include "math/Quaternion.h"

#include <algorithm>
#include <cmath>

#include "math/Mat3.h"
#include "math/Mat4.h"
#include "math/Math.h"

namespace ox {

namespace {

float dot4(const Quaternion &a, const Quaternion &b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// s0 * a + s1 * b.
Quaternion blend(const Quaternion &a, float s0, const Quaternion &b, float s1) {
    return {s0 * a.x + s1 * b.x, s0 * a.y + s1 * b.y, s0 * a.z + s1 * b.z, s0 * a.w + s1 * b.w};
}

float sign(double v) { return v > 0.0 ? 1.0F : (v < 0.0 ? -1.0F : 0.0F); }

} // namespace

void Quaternion::set(const Mat4 &m) { m.getRotation(this); }

void Quaternion::set(const Vec3 &axis, float angle) { createFromAxisAngle(axis, angle, this); }

const Quaternion &Quaternion::identity() {
    static const Quaternion value(0.0F, 0.0F, 0.0F, 1.0F);
    return value;
}

const Quaternion &Quaternion::zero() {
    static const Quaternion value(0.0F, 0.0F, 0.0F, 0.0F);
    return value;
}

void Quaternion::createFromRotationMatrix(const Mat4 &m, Quaternion *dst) { m.getRotation(dst); }

void Quaternion::createFromAxisAngle(const Vec3 &axis, float angle, Quaternion *dst) {
    const float half = angle * 0.5F;
    const float s = std::sin(half);
    const Vec3 n = axis.getNormalized();
    dst->set(n.x * s, n.y * s, n.z * s, std::cos(half));
}

void Quaternion::createFromAngleZ(float degrees, Quaternion *dst) {
    // pi / 360: half the angle, in radians.
    const auto half = static_cast<float>(degrees * 0.0087266462599716477);
    dst->set(0.0F, 0.0F, std::sin(half), std::cos(half));
}

void Quaternion::inverse() {
    const float n = dot4(*this, *this);
    const float inv = n > 0.0F ? 1.0F / n : 0.0F;
    set(-x * inv, -y * inv, -z * inv, w * inv);
}

Quaternion Quaternion::getInversed() const {
    Quaternion q(*this);
    q.inverse();
    return q;
}

void Quaternion::multiply(const Quaternion &a, const Quaternion &b, Quaternion *dst) {
    dst->set(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
             a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

void Quaternion::normalize() {
    const float n = dot4(*this, *this);
    if (n > 0.0F) {
        const float inv = 1.0F / std::sqrt(n);
        set(x * inv, y * inv, z * inv, w * inv);
    } else {
        set(0.0F, 0.0F, 0.0F, 0.0F);
    }
}

Quaternion Quaternion::getNormalized() const {
    Quaternion q(*this);
    q.normalize();
    return q;
}

float Quaternion::toAxisAngle(Vec3 *axis) const {
    const Quaternion q = getNormalized();
    axis->set(q.x, q.y, q.z);
    axis->normalize();
    // A normalised w can round to just above 1, where acos has no value.
    return 2.0F * std::acos(std::clamp(q.w, -1.0F, 1.0F));
}

void Quaternion::lerp(const Quaternion &a, const Quaternion &b, float t, Quaternion *dst) {
    *dst = blend(a, 1.0F - t, b, t);
}

void Quaternion::slerp(const Quaternion &a, const Quaternion &b, float t, Quaternion *dst) {
    float c = dot4(a, b);
    Quaternion end = b;
    if (c < 0.0F) {
        c = -c;
        end.set(-b.x, -b.y, -b.z, -b.w);
    }
    float s0 = 1.0F - t;
    float s1 = t;
    if (1.0F - c > 1e-6F) {
        const float omega = std::acos(c);
        const float sinOmega = std::sin(omega);
        s0 = std::sin((1.0F - t) * omega) / sinOmega;
        s1 = std::sin(t * omega) / sinOmega;
    }
    *dst = blend(a, s0, end, s1);
}

void Quaternion::slerp(float ax, float ay, float az, float aw, float bx, float by, float bz, float bw, float t,
                       float *dstX, float *dstY, float *dstZ, float *dstW) {
    const auto write = [&](float qx, float qy, float qz, float qw) {
        *dstX = qx;
        *dstY = qy;
        *dstZ = qz;
        *dstW = qw;
    };
    if (t == 1.0F) {
        write(bx, by, bz, bw);
        return;
    }
    if (t == 0.0F || (ax == bx && ay == by && az == bz && aw == bw)) {
        write(ax, ay, az, aw);
        return;
    }

    // Polynomial fits of sin(t w) / sin(w) in the cosine, refined by one Newton step; no
    // trigonometry, square root or division.
    const float c = ax * bx + ay * by + az * bz + aw * bw;
    float alpha = c >= 0.0F ? 1.0F : -1.0F;
    const float halfY = 1.0F + alpha * c;

    float f2b = t - 0.5F;
    float u = std::fabs(f2b);
    float f2a = u - f2b;
    f2b += u;
    u += u;
    float f1 = 1.0F - u;

    float h = 1.09F - (0.476537F - 0.0903321F * halfY) * halfY;
    h *= 1.5F - halfY * h * h;
    const float v = 1.0F - halfY * h;

    const float r2 = 0.0000440917108F * v;
    const auto ratioOf = [&](float p) {
        float ratio = -0.00158730159F + (p - 16.0F) * r2;
        ratio = 0.0333333333F + ratio * (p - 9.0F) * v;
        ratio = -0.333333333F + ratio * (p - 4.0F) * v;
        return 1.0F + ratio * (p - 1.0F) * v;
    };
    const float ratio1 = ratioOf(f1 * f1);
    const float ratio2 = ratioOf(u * u);

    f1 *= ratio1 * h;
    f2a *= ratio2;
    f2b *= ratio2;
    alpha *= f1 + f2a;
    const float beta = f1 + f2b;

    const float qx = alpha * ax + beta * bx;
    const float qy = alpha * ay + beta * by;
    const float qz = alpha * az + beta * bz;
    const float qw = alpha * aw + beta * bw;
    const float fix = 1.5F - 0.5F * (qx * qx + qy * qy + qz * qz + qw * qw);
    write(qx * fix, qy * fix, qz * fix, qw * fix);
}

void Quaternion::sqlerp(const Quaternion &a, const Quaternion &b, const Quaternion &c, const Quaternion &d, float t,
                        Quaternion *dst) {
    Quaternion ad;
    Quaternion bc;
    slerp(a, d, t, &ad);
    slerp(b, c, t, &bc);
    slerp(ad, bc, 2.0F * t * (1.0F - t), dst);
}

void Quaternion::squad(const Quaternion &q1, const Quaternion &q2, const Quaternion &s1, const Quaternion &s2, float t,
                       Quaternion *dst) {
    Quaternion q;
    Quaternion s;
    slerpForSquad(q1, q2, t, &q);
    slerpForSquad(s1, s2, t, &s);
    slerpForSquad(q, s, 2.0F * t * (1.0F - t), dst);
}

void Quaternion::slerpForSquad(const Quaternion &q1, const Quaternion &q2, float t, Quaternion *dst) {
    const float c = dot4(q1, q2);
    if (std::fabs(c) >= 1.0F) {
        *dst = q1;
        return;
    }
    const float r = std::sqrt(1.0F - c * c);
    if (std::fabs(r) <= 1e-5F) {
        *dst = q1;
        return;
    }
    const float omega = std::acos(c);
    *dst = blend(q1, std::sin((1.0F - t) * omega) / r, q2, std::sin(t * omega) / r);
}

float Quaternion::angle(const Quaternion &a, const Quaternion &b) {
    return 2.0F * std::acos(std::min(1.0F, std::fabs(dot4(a, b))));
}

void Quaternion::rotateTowards(const Quaternion &from, const Quaternion &to, float maxDegrees, Quaternion *dst) {
    const float theta = angle(from, to);
    if (theta == 0.0F) {
        *dst = to;
        return;
    }
    const float t = std::min(1.0F, maxDegrees / (theta * 180.0F / math::PI));
    slerp(from, to, t, dst);
}

void Quaternion::fromViewUp(const Vec3 &view, Quaternion *dst) { fromViewUp(view, Vec3::UNIT_Y, dst); }

void Quaternion::fromViewUp(const Vec3 &view, const Vec3 &up, Quaternion *dst) {
    Mat3 frame;
    Mat3::fromViewUp(view, up, &frame);
    fromMat3(frame, dst);
    dst->normalize();
}

void Quaternion::fromMat3(const Mat3 &mat, Quaternion *dst) {
    const float *m = mat.m;
    const float candidates[4] = {m[0] + m[4] + m[8], m[0] - m[4] - m[8], m[4] - m[0] - m[8], m[8] - m[0] - m[4]};
    int pick = 0;
    for (int i = 1; i < 4; ++i) {
        if (candidates[i] > candidates[pick]) {
            pick = i;
        }
    }
    const float big = std::sqrt(candidates[pick] + 1.0F) * 0.5F;
    const float mult = 0.25F / big;
    switch (pick) {
        case 0:
            dst->set((m[5] - m[7]) * mult, (m[6] - m[2]) * mult, (m[1] - m[3]) * mult, big);
            break;
        case 1:
            dst->set(big, (m[1] + m[3]) * mult, (m[6] + m[2]) * mult, (m[5] - m[7]) * mult);
            break;
        case 2:
            dst->set((m[1] + m[3]) * mult, big, (m[5] + m[7]) * mult, (m[6] - m[2]) * mult);
            break;
        default:
            dst->set((m[6] + m[2]) * mult, (m[5] + m[7]) * mult, big, (m[1] - m[3]) * mult);
            break;
    }
}

void Quaternion::fromEuler(float x, float y, float z, Quaternion *dst) {
    constexpr float HALF_DEG_TO_RAD = math::PI * 0.5F / 180.0F;
    const float hx = x * HALF_DEG_TO_RAD;
    const float hy = y * HALF_DEG_TO_RAD;
    const float hz = z * HALF_DEG_TO_RAD;
    const float sx = std::sin(hx);
    const float cx = std::cos(hx);
    const float sy = std::sin(hy);
    const float cy = std::cos(hy);
    const float sz = std::sin(hz);
    const float cz = std::cos(hz);
    dst->set(sx * cy * cz + cx * sy * sz, cx * sy * cz + sx * cy * sz, cx * cy * sz - sx * sy * cz,
             cx * cy * cz - sx * sy * sz);
}

void Quaternion::toEuler(const Quaternion &q, bool secondSolution, Vec3 *dst) {
    constexpr float R = 180.0F / math::PI;
    const float x = q.x;
    const float y = q.y;
    const float z = q.z;
    const float w = q.w;
    const float test = x * y + z * w;
    if (static_cast<double>(test) > 0.499999) {
        dst->set(0.0F, 2.0F * std::atan2(x, w) * R, 90.0F);
        return;
    }
    if (static_cast<double>(test) < -0.499999) {
        dst->set(0.0F, -2.0F * std::atan2(x, w) * R, -90.0F);
        return;
    }
    const float ex = std::atan2(2.0F * x * w - 2.0F * y * z, 1.0F - 2.0F * x * x - 2.0F * z * z) * R;
    const float ey = std::atan2(2.0F * y * w - 2.0F * x * z, 1.0F - 2.0F * y * y - 2.0F * z * z) * R;
    const float ez = std::asin(2.0F * test) * R;
    if (!secondSolution) {
        dst->set(ex, ey, ez);
        return;
    }
    // The same rotation with z beyond +-90; the bias makes an exact 0 count as positive.
    const double bias = 1e-6;
    dst->set(static_cast<float>(ex - 180.0 * sign(ex + bias)), static_cast<float>(ey - 180.0 * sign(ey + bias)),
             static_cast<float>(180.0 * sign(ez + bias) - ez));
}

} // namespace ox
