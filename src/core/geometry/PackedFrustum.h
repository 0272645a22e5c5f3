#pragma once

// A frustum's six planes laid out for testing many boxes against one frustum, as culling does for
// every model of a frame: four planes to a register, with the products and sums of the plane by
// plane tests of Volume.h in the same order, so every answer is theirs bit for bit (NaN and
// infinite boxes included). It copies the planes: made once per frustum and pass over the models,
// it does not follow a frustum that changes afterwards. WidePackedFrustum makes the same tests
// with all eight lanes in one register, on processors with AVX; withPackedFrustum picks the one
// the processor runs. PackedFrustumGroup and WidePackedFrustumGroup test a box against up to four
// frustums at once, six lanes to a frustum, with the same products and sums.

#include <immintrin.h>

#include <cmath>
#include <cstdint>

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

inline constexpr int GROUP_FRUSTUMS = 4;
inline constexpr int GROUP_LANES = 6 * GROUP_FRUSTUMS;

// Up to GROUP_FRUSTUMS frustums' planes by column, plane by plane: lane 4p + t holds plane p of
// frustum t, so that four lanes in a row answer for one plane of every frustum. The lanes of
// frustums past the count hold empty planes, whose answers are never read.
struct GroupPlaneColumns {
    GroupPlaneColumns(const Frustum *const *frustums, int count) {
        for (int lane = 0; lane < GROUP_LANES; ++lane) {
            const int f = lane % GROUP_FRUSTUMS;
            float values[COLUMNS] = {};
            if (f < count) {
                const Plane &p = frustums[f]->plane(lane / GROUP_FRUSTUMS);
                const float of[COLUMNS] = {p.n.x, p.n.y, p.n.z, std::fabs(p.n.x), std::fabs(p.n.y), std::fabs(p.n.z), p.d};
                for (int c = 0; c < COLUMNS; ++c) values[c] = of[c];
            }
            for (int c = 0; c < COLUMNS; ++c) column[c][lane] = values[c];
        }
    }
    alignas(32) float column[COLUMNS][GROUP_LANES];
};

inline int groupCount(int count) { return count < 0 ? 0 : (count > GROUP_FRUSTUMS ? GROUP_FRUSTUMS : count); }
} // namespace detail

// The most frustums one group tests at once.
inline constexpr int FRUSTUM_GROUP_SIZE = detail::GROUP_FRUSTUMS;

// Which frustums of a group a box touches and which hold it whole: bit t for frustum t.
struct GroupOverlap {
    uint32_t touching;
    uint32_t containing;
};

class PackedFrustumGroup;
class WidePackedFrustumGroup;

class PackedFrustum {
public:
    using Group = PackedFrustumGroup;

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

// Up to four frustums tested at once, four lanes to a register: the answer for frustum t is
// PackedFrustum's for it, bit for bit. `count` beyond four takes the first four.
class PackedFrustumGroup {
public:
    PackedFrustumGroup(const Frustum *const *frustums, int count)
    : _count(detail::groupCount(count)), _used((1U << _count) - 1) {
        const detail::GroupPlaneColumns planes(frustums, _count);
        for (int r = 0; r < REGISTERS; ++r) {
            for (int c = 0; c < COLUMNS; ++c) _planes[r][c] = _mm_load_ps(&planes.column[c][r * 4]);
        }
    }

    GroupOverlap overlap(const AABB &box) const {
        const __m128 cx = _mm_set1_ps(box.center.x);
        const __m128 cy = _mm_set1_ps(box.center.y);
        const __m128 cz = _mm_set1_ps(box.center.z);
        const __m128 hx = _mm_set1_ps(box.halfExtents.x);
        const __m128 hy = _mm_set1_ps(box.halfExtents.y);
        const __m128 hz = _mm_set1_ps(box.halfExtents.z);
        __m128 outside = _mm_setzero_ps();
        __m128 inside = _mm_castsi128_ps(_mm_set1_epi32(-1));
        // One register a plane, a lane a frustum.
        for (int r = 0; r < REGISTERS; ++r) {
            const auto &p = _planes[r];
            const __m128 dot = _mm_add_ps(_mm_add_ps(_mm_mul_ps(p[NX], cx), _mm_mul_ps(p[NY], cy)), _mm_mul_ps(p[NZ], cz));
            const __m128 radius = _mm_add_ps(_mm_add_ps(_mm_mul_ps(hx, p[AX]), _mm_mul_ps(hy, p[AY])), _mm_mul_ps(hz, p[AZ]));
            outside = _mm_or_ps(outside, _mm_cmplt_ps(_mm_add_ps(dot, radius), p[D]));
            inside = _mm_and_ps(inside, _mm_cmplt_ps(p[D], _mm_sub_ps(dot, radius)));
        }
        const auto out = static_cast<uint32_t>(_mm_movemask_ps(outside));
        const auto in = static_cast<uint32_t>(_mm_movemask_ps(inside));
        return {~out & _used, in & _used};
    }

    int count() const { return _count; }

private:
    using enum detail::PlaneColumn;
    static constexpr int REGISTERS = detail::GROUP_LANES / 4;

    int _count;
    uint32_t _used;
    __m128 _planes[REGISTERS][COLUMNS];
};

// PackedFrustum's tests in one AVX register of eight lanes: the same products and sums in the same
// order, so the same answers bit for bit, in half the operations. Only code compiled for AVX may
// use it (withPackedFrustum).
class WidePackedFrustum {
public:
    using Group = WidePackedFrustumGroup;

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

// PackedFrustumGroup's tests eight lanes to an AVX register, with the same answers.
class WidePackedFrustumGroup {
public:
    [[gnu::target("avx")]] WidePackedFrustumGroup(const Frustum *const *frustums, int count)
    : _count(detail::groupCount(count)), _used((1U << _count) - 1) {
        const detail::GroupPlaneColumns planes(frustums, _count);
        for (int r = 0; r < REGISTERS; ++r) {
            for (int c = 0; c < COLUMNS; ++c) _planes[r][c] = _mm256_load_ps(&planes.column[c][r * 8]);
        }
    }

    [[gnu::target("avx")]] GroupOverlap overlap(const AABB &box) const {
        const __m256 cx = _mm256_broadcast_ss(&box.center.x);
        const __m256 cy = _mm256_broadcast_ss(&box.center.y);
        const __m256 cz = _mm256_broadcast_ss(&box.center.z);
        const __m256 hx = _mm256_broadcast_ss(&box.halfExtents.x);
        const __m256 hy = _mm256_broadcast_ss(&box.halfExtents.y);
        const __m256 hz = _mm256_broadcast_ss(&box.halfExtents.z);
        __m256 outside = _mm256_setzero_ps();
        __m256 inside = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
        // Two planes a register, a lane a frustum in each half.
        for (int r = 0; r < REGISTERS; ++r) {
            const auto &p = _planes[r];
            const __m256 dot =
                _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(p[NX], cx), _mm256_mul_ps(p[NY], cy)), _mm256_mul_ps(p[NZ], cz));
            const __m256 radius =
                _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(hx, p[AX]), _mm256_mul_ps(hy, p[AY])), _mm256_mul_ps(hz, p[AZ]));
            outside = _mm256_or_ps(outside, _mm256_cmp_ps(_mm256_add_ps(dot, radius), p[D], _CMP_LT_OS));
            inside = _mm256_and_ps(inside, _mm256_cmp_ps(p[D], _mm256_sub_ps(dot, radius), _CMP_LT_OS));
        }
        const auto out = static_cast<uint32_t>(_mm256_movemask_ps(outside));
        const auto in = static_cast<uint32_t>(_mm256_movemask_ps(inside));
        return {~(out | out >> 4) & _used, in & (in >> 4) & _used};
    }

    int count() const { return _count; }

private:
    using enum detail::PlaneColumn;
    static constexpr int REGISTERS = detail::GROUP_LANES / 8;

    int _count;
    uint32_t _used;
    __m256 _planes[REGISTERS][COLUMNS];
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
