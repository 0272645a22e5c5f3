#pragma once

#include <cstddef>

#if defined(__SSE2__) && !defined(OX_MATH_NO_SIMD)
    #define OX_MATH_SSE 1
    #include "math/internal/SseKernels.h"
#else
    #define OX_MATH_SSE 0
#endif
#include "math/internal/ScalarKernels.h"

namespace ox {

// Kernels over matrices stored as 16 consecutive floats in Mat4's column-major layout, which
// the Mat4 operations delegate to, and two scalar interpolators. dst may alias an input.
class MathUtil {
public:
    static void addMatrix(const float *m, float scalar, float *dst);
    static void addMatrix(const float *m1, const float *m2, float *dst);
    static void subtractMatrix(const float *m1, const float *m2, float *dst);
    static void multiplyMatrix(const float *m, float scalar, float *dst);
    // dst = m1 * m2.
    static void multiplyMatrix(const float *m1, const float *m2, float *dst);
    // Flips the sign bit of every element, so 0 becomes -0.
    static void negateMatrix(const float *m, float *dst);
    static void transposeMatrix(const float *m, float *dst);
    // dst = m * (x, y, z, w), four floats.
    static void transformVec4(const float *m, float x, float y, float z, float w, float *dst);
    static void transformVec4(const float *m, const float *v, float *dst);
    static void crossVec3(const float *a, const float *b, float *dst);

#if OX_MATH_SSE
    // The same over four 16-byte-aligned columns, for callers that keep matrices as registers.
    static void addMatrix(const __m128 m[4], float scalar, __m128 dst[4]) { math::sse::add(m, scalar, dst); }
    static void addMatrix(const __m128 m1[4], const __m128 m2[4], __m128 dst[4]) { math::sse::add(m1, m2, dst); }
    static void subtractMatrix(const __m128 m1[4], const __m128 m2[4], __m128 dst[4]) {
        math::sse::subtract(m1, m2, dst);
    }
    static void multiplyMatrix(const __m128 m[4], float scalar, __m128 dst[4]) { math::sse::multiply(m, scalar, dst); }
    static void multiplyMatrix(const __m128 m1[4], const __m128 m2[4], __m128 dst[4]) {
        math::sse::multiply(m1, m2, dst);
    }
    static void negateMatrix(const __m128 m[4], __m128 dst[4]) { math::sse::negate(m, dst); }
    static void transposeMatrix(const __m128 m[4], __m128 dst[4]) { math::sse::transpose(m, dst); }
    static void transformVec4(const __m128 m[4], const __m128 &v, __m128 &dst) { math::sse::transformVec4(m, v, &dst); }
#endif

    // from * (1 - alpha) + to * alpha.
    static float lerp(float from, float to, float alpha) { return from * (1.0F - alpha) + to * alpha; }
    // Frame-rate independent approach: when dt > 0, *x += (target - *x) * dt / (dt + settleTime).
    static void smooth(float *x, float target, float dt, float settleTime);
    // As above, settling in upTime while rising and in downTime otherwise.
    static void smooth(float *x, float target, float dt, float upTime, float downTime);

    // There is no Arm vector unit on this platform.
    static bool isNeon32Enabled() { return false; }
    static bool isNeon64Enabled() { return false; }

    static void combineHash(std::size_t &seed, std::size_t value) {
        seed ^= value + 0x9e3779b9 + (seed << 6) + (seed >> 2);
    }
};

inline void MathUtil::addMatrix(const float *m, float scalar, float *dst) { math::scalar::add(m, scalar, dst); }

inline void MathUtil::addMatrix(const float *m1, const float *m2, float *dst) { math::scalar::add(m1, m2, dst); }

inline void MathUtil::subtractMatrix(const float *m1, const float *m2, float *dst) {
    math::scalar::subtract(m1, m2, dst);
}

inline void MathUtil::multiplyMatrix(const float *m, float scalar, float *dst) {
    math::scalar::multiply(m, scalar, dst);
}

inline void MathUtil::multiplyMatrix(const float *m1, const float *m2, float *dst) {
#if OX_MATH_SSE
    __m128 a[4];
    __m128 b[4];
    math::sse::load(m1, a);
    math::sse::load(m2, b);
    math::sse::multiply(a, b, a);
    math::sse::store(a, dst);
#else
    math::scalar::multiply(m1, m2, dst);
#endif
}

inline void MathUtil::negateMatrix(const float *m, float *dst) { math::scalar::negate(m, dst); }

inline void MathUtil::transposeMatrix(const float *m, float *dst) {
#if OX_MATH_SSE
    __m128 c[4];
    math::sse::load(m, c);
    math::sse::transpose(c, c);
    math::sse::store(c, dst);
#else
    math::scalar::transpose(m, dst);
#endif
}

inline void MathUtil::transformVec4(const float *m, float x, float y, float z, float w, float *dst) {
#if OX_MATH_SSE
    __m128 c[4];
    math::sse::load(m, c);
    _mm_storeu_ps(dst, math::sse::combine(c, _mm_set1_ps(x), _mm_set1_ps(y), _mm_set1_ps(z), _mm_set1_ps(w)));
#else
    math::scalar::transformVec4(m, x, y, z, w, dst);
#endif
}

inline void MathUtil::transformVec4(const float *m, const float *v, float *dst) {
    transformVec4(m, v[0], v[1], v[2], v[3], dst);
}

inline void MathUtil::crossVec3(const float *a, const float *b, float *dst) {
    const float x = a[1] * b[2] - a[2] * b[1];
    const float y = a[2] * b[0] - a[0] * b[2];
    const float z = a[0] * b[1] - a[1] * b[0];
    dst[0] = x;
    dst[1] = y;
    dst[2] = z;
}

} // namespace ox
