#pragma once

#include <cmath>

// Portable forms of the 4x4 matrix kernels (column-major, 16 floats). They are the path on
// machines without SSE and the reference the vector forms are checked against. Every kernel
// reads all of its inputs before writing, so dst may alias an input.
namespace ox::math::scalar {

inline void add(const float *m, float s, float *dst) {
    for (int i = 0; i < 16; ++i) {
        dst[i] = m[i] + s;
    }
}

inline void add(const float *m1, const float *m2, float *dst) {
    for (int i = 0; i < 16; ++i) {
        dst[i] = m1[i] + m2[i];
    }
}

inline void subtract(const float *m1, const float *m2, float *dst) {
    for (int i = 0; i < 16; ++i) {
        dst[i] = m1[i] - m2[i];
    }
}

inline void multiply(const float *m, float s, float *dst) {
    for (int i = 0; i < 16; ++i) {
        dst[i] = m[i] * s;
    }
}

// Column j of dst = sum over k of m2[j*4+k] * column k of m1, summed in k order.
inline void multiply(const float *m1, const float *m2, float *dst) {
    float product[16];
    for (int j = 0; j < 4; ++j) {
        const float *b = m2 + j * 4;
        for (int r = 0; r < 4; ++r) {
            product[j * 4 + r] = m1[r] * b[0] + m1[4 + r] * b[1] + m1[8 + r] * b[2] + m1[12 + r] * b[3];
        }
    }
    for (int i = 0; i < 16; ++i) {
        dst[i] = product[i];
    }
}

inline void negate(const float *m, float *dst) {
    for (int i = 0; i < 16; ++i) {
        dst[i] = -m[i];
    }
}

inline void transpose(const float *m, float *dst) {
    float t[16];
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            t[r * 4 + c] = m[c * 4 + r];
        }
    }
    for (int i = 0; i < 16; ++i) {
        dst[i] = t[i];
    }
}

inline void transformVec4(const float *m, float x, float y, float z, float w, float *dst) {
    dst[0] = m[0] * x + m[4] * y + m[8] * z + m[12] * w;
    dst[1] = m[1] * x + m[5] * y + m[9] * z + m[13] * w;
    dst[2] = m[2] * x + m[6] * y + m[10] * z + m[14] * w;
    dst[3] = m[3] * x + m[7] * y + m[11] * z + m[15] * w;
}

// The 2x2 minors of column pairs (0, 1) and (2, 3) drive both the determinant and the
// adjugate (Laplace expansion by complementary minors).
struct Minors {
    float b[12];
};

inline Minors minors(const float *a) {
    Minors s{};
    s.b[0] = a[0] * a[5] - a[1] * a[4];
    s.b[1] = a[0] * a[6] - a[2] * a[4];
    s.b[2] = a[0] * a[7] - a[3] * a[4];
    s.b[3] = a[1] * a[6] - a[2] * a[5];
    s.b[4] = a[1] * a[7] - a[3] * a[5];
    s.b[5] = a[2] * a[7] - a[3] * a[6];
    s.b[6] = a[8] * a[13] - a[9] * a[12];
    s.b[7] = a[8] * a[14] - a[10] * a[12];
    s.b[8] = a[8] * a[15] - a[11] * a[12];
    s.b[9] = a[9] * a[14] - a[10] * a[13];
    s.b[10] = a[9] * a[15] - a[11] * a[13];
    s.b[11] = a[10] * a[15] - a[11] * a[14];
    return s;
}

inline float determinant(const Minors &s) {
    const float *b = s.b;
    return b[0] * b[11] - b[1] * b[10] + b[2] * b[9] + b[3] * b[8] - b[4] * b[7] + b[5] * b[6];
}

inline float determinant(const float *m) { return determinant(minors(m)); }

// dst = adjugate / det. False, leaving dst untouched, when |det| <= 2e-37.
inline bool inverse(const float *a, float *dst) {
    const Minors s = minors(a);
    const float det = determinant(s);
    if (std::fabs(det) <= 2e-37F) {
        return false;
    }
    const float *b = s.b;
    const float inv = 1.0F / det;
    const float r[16] = {
        (a[5] * b[11] - a[6] * b[10] + a[7] * b[9]) * inv,
        (a[2] * b[10] - a[1] * b[11] - a[3] * b[9]) * inv,
        (a[13] * b[5] - a[14] * b[4] + a[15] * b[3]) * inv,
        (a[10] * b[4] - a[9] * b[5] - a[11] * b[3]) * inv,
        (a[6] * b[8] - a[4] * b[11] - a[7] * b[7]) * inv,
        (a[0] * b[11] - a[2] * b[8] + a[3] * b[7]) * inv,
        (a[14] * b[2] - a[12] * b[5] - a[15] * b[1]) * inv,
        (a[8] * b[5] - a[10] * b[2] + a[11] * b[1]) * inv,
        (a[4] * b[10] - a[5] * b[8] + a[7] * b[6]) * inv,
        (a[1] * b[8] - a[0] * b[10] - a[3] * b[6]) * inv,
        (a[12] * b[4] - a[13] * b[2] + a[15] * b[0]) * inv,
        (a[9] * b[2] - a[8] * b[4] - a[11] * b[0]) * inv,
        (a[5] * b[7] - a[4] * b[9] - a[6] * b[6]) * inv,
        (a[0] * b[9] - a[1] * b[7] + a[2] * b[6]) * inv,
        (a[13] * b[1] - a[12] * b[3] - a[14] * b[0]) * inv,
        (a[8] * b[3] - a[9] * b[1] + a[10] * b[0]) * inv,
    };
    for (int i = 0; i < 16; ++i) {
        dst[i] = r[i];
    }
    return true;
}

} // namespace ox::math::scalar
