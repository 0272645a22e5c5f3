#include "math/Vec4.h"

#include <cmath>
#include <cstring>

#include "base/MurmurMix.h"
#include "math/Math.h"
#include "math/internal/Clamp.h"

namespace ox {

Vec4 Vec4::fromColor(uint32_t value) {
    return {static_cast<float>(value >> 24) / 255.0F, static_cast<float>((value >> 16) & 0xFF) / 255.0F,
            static_cast<float>((value >> 8) & 0xFF) / 255.0F, static_cast<float>(value & 0xFF) / 255.0F};
}

void Vec4::add(const Vec4 &a, const Vec4 &b, Vec4 *dst) { dst->set(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }

void Vec4::subtract(const Vec4 &a, const Vec4 &b, Vec4 *dst) {
    dst->set(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
}

void Vec4::inverse(const Vec4 &v, Vec4 *dst) { dst->set(1.0F / v.x, 1.0F / v.y, 1.0F / v.z, 1.0F / v.w); }

float Vec4::length() const { return std::sqrt(lengthSquared()); }

float Vec4::distance(const Vec4 &v) const { return std::sqrt(distanceSquared(v)); }

float Vec4::distanceSquared(const Vec4 &v) const {
    const Vec4 d = v - *this;
    return d.lengthSquared();
}

void Vec4::normalize() {
    const float n = lengthSquared();
    if (n == 1.0F) {
        return;
    }
    const float l = std::sqrt(n);
    if (l < 2e-37F) {
        return;
    }
    scale(1.0F / l);
}

Vec4 Vec4::getNormalized() const {
    Vec4 v(*this);
    v.normalize();
    return v;
}

void Vec4::clamp(const Vec4 &min, const Vec4 &max) { clamp(*this, min, max, this); }

void Vec4::clamp(const Vec4 &v, const Vec4 &min, const Vec4 &max, Vec4 *dst) {
    dst->set(math::clampComponent(v.x, min.x, max.x), math::clampComponent(v.y, min.y, max.y), math::clampComponent(v.z, min.z, max.z),
             math::clampComponent(v.w, min.w, max.w));
}

void Vec4::lerp(const Vec4 &a, const Vec4 &b, float t, Vec4 *dst) {
    dst->set(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t);
}

float Vec4::angle(const Vec4 &a, const Vec4 &b) {
    const float cx = a.y * b.z - a.z * b.y;
    const float cy = a.z * b.x - a.x * b.z;
    const float cz = a.x * b.y - a.y * b.x;
    const float d = a.x * b.x + a.y * b.y + a.z * b.z;
    // The bias keeps parallel vectors at a tiny positive angle instead of atan2(0, d).
    return std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz) + 1e-37F, d);
}

uint32_t Hasher<Vec4>::operator()(const Vec4 &v) const {
    // Two 64-bit words, x|y and z|w, each folded and mixed with the MurmurHash3 block step.
    static_assert(sizeof(Vec4) == 4 * sizeof(uint32_t), "Vec4 holds four packed floats");
    uint32_t halves[4];
    std::memcpy(halves, &v, sizeof(halves));
    uint32_t h = 0;
    for (int word = 0; word < 2; ++word) {
        h = murmur3Block(h, foldWord(halves[word * 2] | static_cast<uint64_t>(halves[word * 2 + 1]) << 32));
    }
    return h;
}

} // namespace ox
