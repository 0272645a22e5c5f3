#include "math/Utils.h"

#include <sys/random.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "base/Log.h"

namespace ox::mathutils {

namespace {

uint32_t randomBits() {
    uint32_t value = 0;
    for (;;) {
        const ssize_t n = getrandom(&value, sizeof(value), 0);
        if (n == static_cast<ssize_t>(sizeof(value))) {
            return value;
        }
        OX_FAIL_IF(n < 0 && errno != EINTR, 0, "random: getrandom failed: %s", std::strerror(errno));
    }
}

uint32_t bitsOf(float f) {
    uint32_t u = 0;
    std::memcpy(&u, &f, sizeof(u));
    return u;
}

float floatOf(uint32_t u) {
    float f = 0.0F;
    std::memcpy(&f, &u, sizeof(f));
    return f;
}

} // namespace

float random() {
    constexpr float RANGE_START = 0.0F;
    constexpr float RANGE_WIDTH = 1.0F;
    return static_cast<float>(randomBits()) * 0x1p-32F * RANGE_WIDTH + RANGE_START;
}

float absMaxComponent(const Vec3 &v) {
    const float m = std::fabs(v.y) < std::fabs(v.x) ? v.x : v.y;
    return std::fabs(v.z) < std::fabs(m) ? m : v.z;
}

float maxComponent(const Vec3 &v) {
    const float m = v.y > v.x ? v.y : v.x;
    return v.z > m ? v.z : m;
}

uint16_t floatToHalf(float f) {
    const uint32_t bits = bitsOf(f);
    const uint32_t sign = (bits >> 16) & 0x8000U;
    const uint32_t a = bits & 0x7FFFFFFFU;
    if (a > 0x7F800000U) {
        return static_cast<uint16_t>(0x7E00U | sign);
    }
    if (a >= 0x47800000U) {
        return static_cast<uint16_t>(0x7C00U | sign);
    }
    if (a < 0x38800000U) {
        return static_cast<uint16_t>(sign);
    }
    // Rebias the exponent and add half a unit of the 13 dropped mantissa bits; values from
    // 65520 up carry into the infinity pattern.
    return static_cast<uint16_t>(((a - 0x38000000U + 0x1000U) >> 13) | sign);
}

float halfToFloat(uint16_t h) {
    const uint32_t sign = static_cast<uint32_t>(h & 0x8000U) << 16;
    const uint32_t e = h & 0x7FFFU;
    if (e == 0) {
        return floatOf(sign);
    }
    if (e < 0x0400U) {
        // Subnormal: mantissa * 2^-24, exact in float.
        const float magnitude = static_cast<float>(e) * 5.9604644775390625e-8F;
        return sign != 0 ? -magnitude : magnitude;
    }
    if (e < 0x7C00U) {
        return floatOf(((e << 13) + 0x38000000U) | sign);
    }
    if (e == 0x7C00U) {
        return floatOf(0x7F800000U | sign);
    }
    // NaN keeps its payload and comes out quiet.
    return floatOf(0x7FC00000U | ((e & 0x03FFU) << 13) | sign);
}

} // namespace ox::mathutils
