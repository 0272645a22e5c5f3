// Mat4 product, inverse and point transform against glm in the same run: glm's plain types
// (glm_*) and, where glm has SSE code for them, its aligned types (glmSimd_*).
#define GLM_FORCE_INTRINSICS
#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/type_aligned.hpp>

#include <random>
#include <vector>

#include "math/Mat4.h"
#include "math/Quaternion.h"
#include "math/Vec3.h"

namespace {

constexpr int COUNT = 128;  // three arrays of this many matrices stay in the L1 cache

// Well-conditioned affine transforms with some perspective, the same values for every library.
__attribute__((noinline)) std::vector<ox::Mat4> makeMatrices(unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-2.0F, 2.0F);
    std::vector<ox::Mat4> out(COUNT);
    for (ox::Mat4 &m : out) {
        const ox::Quaternion q(ox::Vec3(dist(rng), dist(rng), dist(rng) + 3.0F), dist(rng));
        ox::Mat4::fromRTS(q, ox::Vec3(dist(rng), dist(rng), dist(rng)),
                          ox::Vec3(dist(rng) + 3.0F, dist(rng) + 3.0F, dist(rng) + 3.0F), &m);
        m.m[3] = dist(rng) * 0.01F;
        m.m[7] = dist(rng) * 0.01F;
    }
    return out;
}

template <typename M>
__attribute__((noinline)) std::vector<M> convert(const std::vector<ox::Mat4> &in) {
    std::vector<M> out(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        for (int c = 0; c < 4; ++c) {
            for (int r = 0; r < 4; ++r) {
                out[i][c][r] = in[i].m[c * 4 + r];
            }
        }
    }
    return out;
}

// Not inlined, like the glm copy below: the compiler must not learn where the arrays come from,
// or it vectorises one library's loop on knowledge that real callers do not give it.
__attribute__((noinline)) std::vector<ox::Vec3> makePoints() {
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> dist(-10.0F, 10.0F);
    std::vector<ox::Vec3> out(COUNT);
    for (ox::Vec3 &p : out) {
        p.set(dist(rng), dist(rng), dist(rng));
    }
    return out;
}

void finish(benchmark::State &state, void *out) {
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
    state.SetItemsProcessed(state.iterations() * COUNT);
}

// --- product ---

void BM_Mat4Multiply_ox(benchmark::State &state) {
    const auto a = makeMatrices(1);
    const auto b = makeMatrices(2);
    std::vector<ox::Mat4> out(COUNT);
    for (auto _ : state) {
        for (int i = 0; i < COUNT; ++i) {
            ox::Mat4::multiply(a[i], b[i], &out[i]);
        }
        benchmark::ClobberMemory();
    }
    finish(state, out.data());
}
BENCHMARK(BM_Mat4Multiply_ox);

template <typename M>
void multiplyGlm(benchmark::State &state) {
    const auto a = convert<M>(makeMatrices(1));
    const auto b = convert<M>(makeMatrices(2));
    std::vector<M> out(COUNT);
    for (auto _ : state) {
        for (int i = 0; i < COUNT; ++i) {
            out[i] = a[i] * b[i];
        }
        benchmark::ClobberMemory();
    }
    finish(state, out.data());
}
void BM_Mat4Multiply_glm(benchmark::State &state) { multiplyGlm<glm::mat4>(state); }
void BM_Mat4Multiply_glmSimd(benchmark::State &state) { multiplyGlm<glm::aligned_mat4>(state); }
BENCHMARK(BM_Mat4Multiply_glm);
BENCHMARK(BM_Mat4Multiply_glmSimd);

// --- inverse ---

void BM_Mat4Inverse_ox(benchmark::State &state) {
    const auto a = makeMatrices(3);
    std::vector<ox::Mat4> out(COUNT);
    for (auto _ : state) {
        for (int i = 0; i < COUNT; ++i) {
            out[i] = a[i];
            out[i].inverse();
        }
        benchmark::ClobberMemory();
    }
    finish(state, out.data());
}
BENCHMARK(BM_Mat4Inverse_ox);

template <typename M>
void inverseGlm(benchmark::State &state) {
    const auto a = convert<M>(makeMatrices(3));
    std::vector<M> out(COUNT);
    for (auto _ : state) {
        for (int i = 0; i < COUNT; ++i) {
            out[i] = glm::inverse(a[i]);
        }
        benchmark::ClobberMemory();
    }
    finish(state, out.data());
}
void BM_Mat4Inverse_glm(benchmark::State &state) { inverseGlm<glm::mat4>(state); }
void BM_Mat4Inverse_glmSimd(benchmark::State &state) { inverseGlm<glm::aligned_mat4>(state); }
BENCHMARK(BM_Mat4Inverse_glm);
BENCHMARK(BM_Mat4Inverse_glmSimd);

// --- point transform with perspective divide ---

void BM_Vec3TransformMat4_ox(benchmark::State &state) {
    const ox::Mat4 m = makeMatrices(4)[0];
    const auto points = makePoints();
    std::vector<ox::Vec3> out(COUNT);
    for (auto _ : state) {
        for (int i = 0; i < COUNT; ++i) {
            ox::Vec3::transformMat4(points[i], m, &out[i]);
        }
        benchmark::ClobberMemory();
    }
    finish(state, out.data());
}
BENCHMARK(BM_Vec3TransformMat4_ox);

__attribute__((noinline)) std::vector<glm::vec3> makeGlmPoints() {
    std::vector<glm::vec3> points;
    for (const ox::Vec3 &p : makePoints()) {
        points.emplace_back(p.x, p.y, p.z);
    }
    return points;
}

template <typename M, typename V4>
void transformGlm(benchmark::State &state) {
    const M m = convert<M>(makeMatrices(4))[0];
    const auto points = makeGlmPoints();
    std::vector<glm::vec3> out(COUNT);
    for (auto _ : state) {
        for (int i = 0; i < COUNT; ++i) {
            const V4 r = m * V4(points[i], 1.0F);
            out[i] = glm::vec3(r) / r.w;
        }
        benchmark::ClobberMemory();
    }
    finish(state, out.data());
}
void BM_Vec3TransformMat4_glm(benchmark::State &state) { transformGlm<glm::mat4, glm::vec4>(state); }
void BM_Vec3TransformMat4_glmSimd(benchmark::State &state) {
    transformGlm<glm::aligned_mat4, glm::aligned_vec4>(state);
}
BENCHMARK(BM_Vec3TransformMat4_glm);
BENCHMARK(BM_Vec3TransformMat4_glmSimd);

} // namespace
