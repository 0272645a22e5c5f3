#pragma once

#include <emmintrin.h>

#include <cmath>

// SSE forms of the 4x4 matrix kernels over four columns of four lanes. Each sums in the same
// order as the portable forms and uses no fused multiply-add, so products and transforms give
// the same bits on both paths. Inputs are read completely before dst is written.
namespace ox::math::sse {

template <int X, int Y, int Z, int W>
inline __m128 shuffle(__m128 a, __m128 b) {
    return _mm_shuffle_ps(a, b, _MM_SHUFFLE(W, Z, Y, X));
}

template <int X, int Y, int Z, int W>
inline __m128 swizzle(__m128 a) {
    return shuffle<X, Y, Z, W>(a, a);
}

template <int I>
inline __m128 splat(__m128 a) {
    return swizzle<I, I, I, I>(a);
}

inline void load(const float *m, __m128 c[4]) {
    c[0] = _mm_loadu_ps(m);
    c[1] = _mm_loadu_ps(m + 4);
    c[2] = _mm_loadu_ps(m + 8);
    c[3] = _mm_loadu_ps(m + 12);
}

inline void store(const __m128 c[4], float *m) {
    _mm_storeu_ps(m, c[0]);
    _mm_storeu_ps(m + 4, c[1]);
    _mm_storeu_ps(m + 8, c[2]);
    _mm_storeu_ps(m + 12, c[3]);
}

inline void add(const __m128 m[4], float s, __m128 dst[4]) {
    const __m128 v = _mm_set1_ps(s);
    for (int i = 0; i < 4; ++i) {
        dst[i] = _mm_add_ps(m[i], v);
    }
}

inline void add(const __m128 m1[4], const __m128 m2[4], __m128 dst[4]) {
    for (int i = 0; i < 4; ++i) {
        dst[i] = _mm_add_ps(m1[i], m2[i]);
    }
}

inline void subtract(const __m128 m1[4], const __m128 m2[4], __m128 dst[4]) {
    for (int i = 0; i < 4; ++i) {
        dst[i] = _mm_sub_ps(m1[i], m2[i]);
    }
}

inline void multiply(const __m128 m[4], float s, __m128 dst[4]) {
    const __m128 v = _mm_set1_ps(s);
    for (int i = 0; i < 4; ++i) {
        dst[i] = _mm_mul_ps(m[i], v);
    }
}

// m * (x, y, z, w) for a column vector given as four broadcast lanes.
inline __m128 combine(const __m128 m[4], __m128 x, __m128 y, __m128 z, __m128 w) {
    __m128 r = _mm_add_ps(_mm_mul_ps(m[0], x), _mm_mul_ps(m[1], y));
    r = _mm_add_ps(r, _mm_mul_ps(m[2], z));
    return _mm_add_ps(r, _mm_mul_ps(m[3], w));
}

inline __m128 transform(const __m128 m[4], __m128 v) {
    return combine(m, splat<0>(v), splat<1>(v), splat<2>(v), splat<3>(v));
}

// Columns of m1 against broadcast elements of m2: four multiply-adds per column.
inline void multiply(const __m128 m1[4], const __m128 m2[4], __m128 dst[4]) {
    const __m128 a[4] = {m1[0], m1[1], m1[2], m1[3]};
    const __m128 r0 = transform(a, m2[0]);
    const __m128 r1 = transform(a, m2[1]);
    const __m128 r2 = transform(a, m2[2]);
    const __m128 r3 = transform(a, m2[3]);
    dst[0] = r0;
    dst[1] = r1;
    dst[2] = r2;
    dst[3] = r3;
}

inline void negate(const __m128 m[4], __m128 dst[4]) {
    const __m128 sign = _mm_set1_ps(-0.0F);
    for (int i = 0; i < 4; ++i) {
        dst[i] = _mm_xor_ps(m[i], sign);
    }
}

inline void transpose(const __m128 m[4], __m128 dst[4]) {
    __m128 c0 = m[0];
    __m128 c1 = m[1];
    __m128 c2 = m[2];
    __m128 c3 = m[3];
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    dst[0] = c0;
    dst[1] = c1;
    dst[2] = c2;
    dst[3] = c3;
}

inline void transformVec4(const __m128 m[4], __m128 v, __m128 *dst) { *dst = transform(m, v); }

// 2x2 matrices held row-major in one register: (a, b, c, d) = [[a, b], [c, d]].
// P * Q
inline __m128 mat2Mul(__m128 p, __m128 q) {
    return _mm_add_ps(_mm_mul_ps(p, swizzle<0, 3, 0, 3>(q)), _mm_mul_ps(swizzle<1, 0, 3, 2>(p), swizzle<2, 1, 2, 1>(q)));
}
// adj(P) * Q
inline __m128 mat2AdjMul(__m128 p, __m128 q) {
    return _mm_sub_ps(_mm_mul_ps(swizzle<3, 3, 0, 0>(p), q), _mm_mul_ps(swizzle<1, 1, 2, 2>(p), swizzle<2, 3, 0, 1>(q)));
}
// P * adj(Q)
inline __m128 mat2MulAdj(__m128 p, __m128 q) {
    return _mm_sub_ps(_mm_mul_ps(p, swizzle<3, 0, 3, 0>(q)), _mm_mul_ps(swizzle<1, 0, 3, 2>(p), swizzle<2, 1, 2, 1>(q)));
}

// Block form of the adjugate. The columns of M are taken as the rows of N = M^T, split into
// 2x2 blocks [[A, B], [C, D]]; adj(N) = [[adj(X), adj(Y)], [adj(Z), adj(W)]] with
//   X = |D|A - B adj(D) C,  W = |A|D - C adj(A) B,
//   Y = |B|C - D adj(adj(A) B),  Z = |C|B - A adj(adj(D) C),
//   |N| = |A||D| + |B||C| - tr(adj(A) B adj(D) C).
// The rows of N^-1 = (M^-1)^T are the columns of M^-1.
struct BlockAdjugate {
    __m128 x, y, z, w;
    float det;
};

inline BlockAdjugate blockAdjugate(const __m128 n[4]) {
    const __m128 a = _mm_movelh_ps(n[0], n[1]);
    const __m128 b = _mm_movehl_ps(n[1], n[0]);
    const __m128 c = _mm_movelh_ps(n[2], n[3]);
    const __m128 d = _mm_movehl_ps(n[3], n[2]);

    // (|A|, |B|, |C|, |D|)
    const __m128 dets = _mm_sub_ps(_mm_mul_ps(shuffle<0, 2, 0, 2>(n[0], n[2]), shuffle<1, 3, 1, 3>(n[1], n[3])),
                                   _mm_mul_ps(shuffle<1, 3, 1, 3>(n[0], n[2]), shuffle<0, 2, 0, 2>(n[1], n[3])));
    const __m128 detA = splat<0>(dets);
    const __m128 detB = splat<1>(dets);
    const __m128 detC = splat<2>(dets);
    const __m128 detD = splat<3>(dets);

    const __m128 dc = mat2AdjMul(d, c);
    const __m128 ab = mat2AdjMul(a, b);

    BlockAdjugate r{};
    r.x = _mm_sub_ps(_mm_mul_ps(detD, a), mat2Mul(b, dc));
    r.w = _mm_sub_ps(_mm_mul_ps(detA, d), mat2Mul(c, ab));
    r.y = _mm_sub_ps(_mm_mul_ps(detB, c), mat2MulAdj(d, ab));
    r.z = _mm_sub_ps(_mm_mul_ps(detC, b), mat2MulAdj(a, dc));

    // tr(P Q) for row-major 2x2 P, Q is p0 q0 + p1 q2 + p2 q1 + p3 q3.
    __m128 tr = _mm_mul_ps(ab, swizzle<0, 2, 1, 3>(dc));
    tr = _mm_add_ps(tr, _mm_movehl_ps(tr, tr));
    tr = _mm_add_ss(tr, splat<1>(tr));
    const __m128 det = _mm_sub_ss(_mm_add_ss(_mm_mul_ss(detA, detD), _mm_mul_ss(detB, detC)), tr);
    r.det = _mm_cvtss_f32(det);
    return r;
}

inline float determinant(const __m128 m[4]) { return blockAdjugate(m).det; }

// dst = adjugate / det. False, leaving dst untouched, when |det| <= 2e-37.
inline bool inverse(const __m128 m[4], __m128 dst[4]) {
    const BlockAdjugate r = blockAdjugate(m);
    if (std::fabs(r.det) <= 2e-37F) {
        return false;
    }
    const float inv = 1.0F / r.det;
    const __m128 plusMinus = _mm_setr_ps(inv, -inv, inv, -inv);
    const __m128 minusPlus = _mm_setr_ps(-inv, inv, -inv, inv);
    // adj([[a, b], [c, d]]) = [[d, -b], [-c, a]], placed straight into the output rows.
    dst[0] = _mm_mul_ps(shuffle<3, 1, 3, 1>(r.x, r.y), plusMinus);
    dst[1] = _mm_mul_ps(shuffle<2, 0, 2, 0>(r.x, r.y), minusPlus);
    dst[2] = _mm_mul_ps(shuffle<3, 1, 3, 1>(r.z, r.w), plusMinus);
    dst[3] = _mm_mul_ps(shuffle<2, 0, 2, 0>(r.z, r.w), minusPlus);
    return true;
}

} // namespace ox::math::sse
