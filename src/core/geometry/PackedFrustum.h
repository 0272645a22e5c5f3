#pragma once

// A frustum's six planes laid out for testing many boxes against one frustum, as culling does for
// every model of a frame: four planes to a register, with the products and sums of the plane by
// plane tests of Volume.h in the same order, so every answer is theirs bit for bit (NaN and
// infinite boxes included). It copies the planes: made once per frustum and pass over the models,
// it does not follow a frustum that changes afterwards. WidePackedFrustum makes the same tests
// with all eight lanes in one register, on processors with AVX; withPackedFrustum picks the one
// the processor runs.

#include <immintrin.h>

#include <cmath>

#include "core/geometry/AABB.h"
#include "core/geometry/Frustum.h"

namespace ox::geometry {

namespace detail {
// Per plane: the normal, its absolute value and the distance.
enum PlaneColumn { NX, NY, NZ, AX, AY, AZ, D, COLUMNS };
inline constexpr int LANES = 8;

// A frustum's planes by column, a plane to a lane. Eight lanes for six planes: the last two repeat
// the first two, so every lane is a real plane and the answer over eight lanes is the answer over six.
struct PlaneColumns {
    explicit PlaneColumns(const Frustum &frustum) {
        static constexpr int PLANE_OF_LANE[LANES] = {0, 1, 2, 3, 4, 5, 0, 1};
        for (int lane = 0; lane < LANES; ++lane) {
            const Plane &p = frustum.plane(PLANE_OF_LANE[lane]);
            const float values[COLUMNS] = {p.n.x, p.n.y, p.n.z, std::fabs(p.n.x), std::fabs(p.n.y), std::fabs(p.n.z), p.d};
            for (int c = 0; c < COLUMNS; ++c) column[c][lane] = values[c];
        }
    }
    alignas(32) float column[COLUMNS][LANES];
};
} // namespace detail

class PackedFrustum {
public:
    explicit PackedFrustum(const Frustum &frustum) {
        const detail::PlaneColumns planes(frustum);
        for (int half = 0; half < 2; ++half) {
            for (int c = 0; c < COLUMNS; ++c) _planes[half][c] = _mm_load_ps(&planes.column[c][half * 4]);
        }
    }

    // aabbFrustum(box, frustum): not wholly outside any plane.
    bool touches(const AABB &box) const { return touches(Sums(box, _planes)); }

    // aabbFrustumCompletelyInside(box, frustum): strictly inside every plane.
    bool containsWhole(const AABB &box) const { return containsWhole(Sums(box, _planes)); }

    // Both answers from one pass over the planes, for callers that need the second whenever the
    // first holds.
    struct Overlap {
        bool touches;
        bool containsWhole;
    };
    Overlap overlap(const AABB &box) const {
        const Sums s(box, _planes);
        return {touches(s), containsWhole(s)};
    }

private:
    using enum detail::PlaneColumn;
    using Planes = __m128[2][COLUMNS];

    // The box centre's distance along each normal and the box's radius along it.
    struct Sums {
        Sums(const AABB &box, const Planes &planes) {
            const Vec3 &c = box.center;
            const Vec3 &h = box.halfExtents;
            const __m128 cx = _mm_set1_ps(c.x);
            const __m128 cy = _mm_set1_ps(c.y);
            const __m128 cz = _mm_set1_ps(c.z);
            const __m128 hx = _mm_set1_ps(h.x);
            const __m128 hy = _mm_set1_ps(h.y);
            const __m128 hz = _mm_set1_ps(h.z);
            for (int half = 0; half < 2; ++half) {
                const auto &p = planes[half];
                dot[half] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(p[NX], cx), _mm_mul_ps(p[NY], cy)), _mm_mul_ps(p[NZ], cz));
                radius[half] =
                    _mm_add_ps(_mm_add_ps(_mm_mul_ps(hx, p[AX]), _mm_mul_ps(hy, p[AY])), _mm_mul_ps(hz, p[AZ]));
            }
        }
        __m128 dot[2];
        __m128 radius[2];
    };

    bool touches(const Sums &s) const {
        const __m128 out0 = _mm_cmplt_ps(_mm_add_ps(s.dot[0], s.radius[0]), _planes[0][D]);
        const __m128 out1 = _mm_cmplt_ps(_mm_add_ps(s.dot[1], s.radius[1]), _planes[1][D]);
        return _mm_movemask_ps(_mm_or_ps(out0, out1)) == 0;
    }
    bool containsWhole(const Sums &s) const {
        const __m128 in0 = _mm_cmplt_ps(_planes[0][D], _mm_sub_ps(s.dot[0], s.radius[0]));
        const __m128 in1 = _mm_cmplt_ps(_planes[1][D], _mm_sub_ps(s.dot[1], s.radius[1]));
        return _mm_movemask_ps(_mm_and_ps(in0, in1)) == 0xF;
    }

    Planes _planes;
};

// PackedFrustum's tests in one AVX register of eight lanes: the same products and sums in the same
// order, so the same answers bit for bit, in half the operations. Only code compiled for AVX may
// use it (withPackedFrustum).
class WidePackedFrustum {
public:
    [[gnu::target("avx")]] explicit WidePackedFrustum(const Frustum &frustum) {
        const detail::PlaneColumns planes(frustum);
        for (int c = 0; c < COLUMNS; ++c) _planes[c] = _mm256_load_ps(planes.column[c]);
    }

    [[gnu::target("avx")]] bool touches(const AABB &box) const { return touches(Sums(box, _planes)); }
    [[gnu::target("avx")]] bool containsWhole(const AABB &box) const { return containsWhole(Sums(box, _planes)); }
    [[gnu::target("avx")]] PackedFrustum::Overlap overlap(const AABB &box) const {
        const Sums s(box, _planes);
        return {touches(s), containsWhole(s)};
    }

private:
    using enum detail::PlaneColumn;
    using Planes = __m256[COLUMNS];

    struct Sums {
        [[gnu::target("avx")]] Sums(const AABB &box, const Planes &p) {
            const __m256 cx = _mm256_broadcast_ss(&box.center.x);
            const __m256 cy = _mm256_broadcast_ss(&box.center.y);
            const __m256 cz = _mm256_broadcast_ss(&box.center.z);
            const __m256 hx = _mm256_broadcast_ss(&box.halfExtents.x);
            const __m256 hy = _mm256_broadcast_ss(&box.halfExtents.y);
            const __m256 hz = _mm256_broadcast_ss(&box.halfExtents.z);
            dot = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(p[NX], cx), _mm256_mul_ps(p[NY], cy)), _mm256_mul_ps(p[NZ], cz));
            radius = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(hx, p[AX]), _mm256_mul_ps(hy, p[AY])), _mm256_mul_ps(hz, p[AZ]));
        }
        __m256 dot;
        __m256 radius;
    };

    // _mm_cmplt_ps's comparison (ordered, signalling): false when either side is NaN.
    [[gnu::target("avx")]] bool touches(const Sums &s) const {
        return _mm256_movemask_ps(_mm256_cmp_ps(_mm256_add_ps(s.dot, s.radius), _planes[D], _CMP_LT_OS)) == 0;
    }
    [[gnu::target("avx")]] bool containsWhole(const Sums &s) const {
        return _mm256_movemask_ps(_mm256_cmp_ps(_planes[D], _mm256_sub_ps(s.dot, s.radius), _CMP_LT_OS)) == 0xFF;
    }

    Planes _planes;
};

// Whether the processor and the system run AVX code (the system saves its registers).
inline bool runsWidePackedFrustum() {
    static const bool avx = __builtin_cpu_supports("avx");
    return avx;
}

namespace detail {
// `work` compiled for AVX with everything it calls inlined, so that the loop around the tests runs
// in AVX code and the tests need no call.
template <typename Work>
[[gnu::target("avx"), gnu::flatten]] void runWide(Work &work) {
    work.template operator()<WidePackedFrustum>();
}
} // namespace detail

// Runs `work.template operator()<Packed>()` (a lambda `[&]<typename Packed>() {...}` that builds
// its frustum as a Packed) with WidePackedFrustum where the processor runs it, else PackedFrustum.
template <typename Work>
void withPackedFrustum(Work &&work) {
    if (runsWidePackedFrustum()) {
        detail::runWide(work);
    } else {
        work.template operator()<PackedFrustum>();
    }
}

} // namespace ox::geometry
