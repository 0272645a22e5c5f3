#include "math/Vec3.h"

#include <algorithm>
#include <cmath>

#include "math/Mat3.h"
#include "math/Mat4.h"
#include "math/Quaternion.h"
#include "math/internal/Clamp.h"

namespace ox {

namespace {

float maxComponent(float a, float b) {
    if (std::isnan(a)) {
        return b;
    }
    if (std::isnan(b)) {
        return a;
    }
    return a > b ? a : b;
}

float minComponent(float a, float b) {
    if (std::isnan(a)) {
        return b;
    }
    if (std::isnan(b)) {
        return a;
    }
    return a < b ? a : b;
}

} // namespace

Vec3 Vec3::fromColor(uint32_t value) {
    return {static_cast<float>((value >> 16) & 0xFF) / 255.0F, static_cast<float>((value >> 8) & 0xFF) / 255.0F,
            static_cast<float>(value & 0xFF) / 255.0F};
}

void Vec3::add(const Vec3 &a, const Vec3 &b, Vec3 *dst) { dst->set(a.x + b.x, a.y + b.y, a.z + b.z); }

void Vec3::subtract(const Vec3 &a, const Vec3 &b, Vec3 *dst) { dst->set(a.x - b.x, a.y - b.y, a.z - b.z); }

void Vec3::multiply(const Vec3 &a, const Vec3 &b, Vec3 *dst) { dst->set(a.x * b.x, a.y * b.y, a.z * b.z); }

void Vec3::multiply(const Vec3 &v) { multiply(*this, v, this); }

void Vec3::cross(const Vec3 &v) { cross(*this, v, this); }

void Vec3::cross(const Vec3 &a, const Vec3 &b, Vec3 *dst) {
    dst->set(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

float Vec3::length() const { return std::sqrt(lengthSquared()); }

float Vec3::distance(const Vec3 &v) const { return std::sqrt(distanceSquared(v)); }

float Vec3::distanceSquared(const Vec3 &v) const {
    const float dx = v.x - x;
    const float dy = v.y - y;
    const float dz = v.z - z;
    return dx * dx + dy * dy + dz * dz;
}

void Vec3::normalize() {
    const float n = lengthSquared();
    if (n > 0.0F) {
        const float inv = 1.0F / std::sqrt(n);
        x *= inv;
        y *= inv;
        z *= inv;
    }
}

Vec3 Vec3::getNormalized() const {
    Vec3 v(*this);
    v.normalize();
    return v;
}

void Vec3::clamp(const Vec3 &min, const Vec3 &max) { clamp(*this, min, max, this); }

void Vec3::clamp(const Vec3 &v, const Vec3 &min, const Vec3 &max, Vec3 *dst) {
    dst->set(math::clampComponent(v.x, min.x, max.x), math::clampComponent(v.y, min.y, max.y), math::clampComponent(v.z, min.z, max.z));
}

void Vec3::max(const Vec3 &a, const Vec3 &b, Vec3 *dst) {
    dst->set(maxComponent(a.x, b.x), maxComponent(a.y, b.y), maxComponent(a.z, b.z));
}

void Vec3::min(const Vec3 &a, const Vec3 &b, Vec3 *dst) {
    dst->set(minComponent(a.x, b.x), minComponent(a.y, b.y), minComponent(a.z, b.z));
}

float Vec3::angle(const Vec3 &a, const Vec3 &b) {
    const float la = a.lengthSquared();
    const float lb = b.lengthSquared();
    if (la == 0.0F || lb == 0.0F) {
        return 0.0F;
    }
    // Rounding can push the cosine just past +-1, where acos has no value.
    const float c = std::clamp(a.dot(b) / std::sqrt(la * lb), -1.0F, 1.0F);
    return std::acos(c);
}

void Vec3::moveTowards(const Vec3 &current, const Vec3 &target, float maxDistance, Vec3 *dst) {
    const Vec3 d = target - current;
    const float q = d.lengthSquared();
    if (q == 0.0F || (maxDistance >= 0.0F && maxDistance * maxDistance > q)) {
        *dst = target;
        return;
    }
    const float f = maxDistance / std::sqrt(q);
    dst->set(current.x + d.x * f, current.y + d.y * f, current.z + d.z * f);
}

void Vec3::smooth(const Vec3 &target, float dt, float settleTime) {
    if (dt > 0.0F) {
        const float f = dt / (dt + settleTime);
        x += (target.x - x) * f;
        y += (target.y - y) * f;
        z += (target.z - z) * f;
    }
}

void Vec3::transformMat3(const Vec3 &v, const Mat3 &mat) {
    const float *m = mat.m;
    set(m[0] * v.x + m[3] * v.y + m[6] * v.z, m[1] * v.x + m[4] * v.y + m[7] * v.z,
        m[2] * v.x + m[5] * v.y + m[8] * v.z);
}

void Vec3::transformMat4C(const Vec3 &v, const Mat4 &mat) { math::transformPoint(v, mat, this); }

void Vec3::transformMat4Neon(const Vec3 &v, const Mat4 &mat) { transformMat4(v, mat, this); }

void Vec3::transformMat4Normal(const Vec3 &v, const Mat4 &mat, Vec3 *dst) {
    const float *m = mat.m;
    const float tx = m[0] * v.x + m[4] * v.y + m[8] * v.z;
    const float ty = m[1] * v.x + m[5] * v.y + m[9] * v.z;
    const float tz = m[2] * v.x + m[6] * v.y + m[10] * v.z;
    const float w = m[3] * v.x + m[7] * v.y + m[11] * v.z;
    if (w == 0.0F) {
        dst->set(tx, ty, tz);
    } else {
        dst->set(tx / w, ty / w, tz / w);
    }
}

void Vec3::transformQuat(const Quaternion &q) {
    // q * v first, then times conj(q).
    const float ix = q.w * x + q.y * z - q.z * y;
    const float iy = q.w * y + q.z * x - q.x * z;
    const float iz = q.w * z + q.x * y - q.y * x;
    const float iw = -q.x * x - q.y * y - q.z * z;
    set(ix * q.w + iw * -q.x + iy * -q.z - iz * -q.y, iy * q.w + iw * -q.y + iz * -q.x - ix * -q.z,
        iz * q.w + iw * -q.z + ix * -q.y - iy * -q.x);
}

void Vec3::transformInverseRTS(const Vec3 &v, const Quaternion &r, const Vec3 &t, const Vec3 &s, Vec3 *dst) {
    Vec3 d = v - t;
    d.transformQuat(r.getConjugated());
    dst->set(d.x / s.x, d.y / s.y, d.z / s.z);
}

} // namespace ox
