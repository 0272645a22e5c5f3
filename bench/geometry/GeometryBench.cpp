// Culling of 100k seeded boxes and spheres (about half visible) by our frustum tests against a
// straightforward loop over six planes stored as plain floats, the loop a renderer would write
// by hand. Ours_ and Baseline_ time each side; Ratio_ runs both in turn and reports ours/baseline.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "core/geometry/Volume.h"
#include "math/Mat4.h"

namespace {

using ox::Vec3;
using ox::geometry::AABB;
using ox::geometry::Frustum;
using ox::geometry::Sphere;

constexpr int VOLUMES = 100000;

struct RawPlane {
    float nx, ny, nz, d;
};

struct Scene {
    Frustum frustum;
    RawPlane raw[6]{};
    std::vector<AABB> boxes;
    std::vector<Sphere> spheres;

    Scene() {
        ox::Mat4 proj;
        ox::Mat4::createPerspective(1.0F, 16.0F / 9.0F, 0.5F, 100.0F, true, -1.0F, 1.0F, 0, &proj);
        ox::Mat4 view;
        ox::Mat4::createLookAt(Vec3(0, 5, 20), Vec3(0, 0, -20), Vec3(0, 1, 0), &view);
        ox::Mat4 viewProj;
        ox::Mat4::multiply(proj, view, &viewProj);
        frustum.update(viewProj, viewProj.getInversed());
        for (int i = 0; i < 6; ++i) {
            const ox::geometry::Plane &p = frustum.plane(i);
            raw[i] = {p.n.x, p.n.y, p.n.z, p.d};
        }
        std::mt19937 rng(2024);
        std::uniform_real_distribution<float> x(-60, 60);
        std::uniform_real_distribution<float> y(-20, 30);
        std::uniform_real_distribution<float> z(-90, 40);
        std::uniform_real_distribution<float> size(0.2F, 2.0F);
        boxes.reserve(VOLUMES);
        spheres.reserve(VOLUMES);
        for (int i = 0; i < VOLUMES; ++i) {
            boxes.emplace_back(x(rng), y(rng), z(rng), size(rng), size(rng), size(rng));
            spheres.emplace_back(x(rng), y(rng), z(rng), size(rng));
        }
    }
};

const Scene &scene() {
    static const Scene s;
    return s;
}

// The hand-written loops.
int baselineBoxes(const Scene &s) {
    int visible = 0;
    for (const AABB &b : s.boxes) {
        bool inside = true;
        for (const RawPlane &p : s.raw) {
            const float r = b.halfExtents.x * std::fabs(p.nx) + b.halfExtents.y * std::fabs(p.ny) + b.halfExtents.z * std::fabs(p.nz);
            if (p.nx * b.center.x + p.ny * b.center.y + p.nz * b.center.z + r < p.d) {
                inside = false;
                break;
            }
        }
        visible += inside ? 1 : 0;
    }
    return visible;
}

int baselineSpheres(const Scene &s) {
    int visible = 0;
    for (const Sphere &sp : s.spheres) {
        bool inside = true;
        for (const RawPlane &p : s.raw) {
            const float len = std::sqrt(p.nx * p.nx + p.ny * p.ny + p.nz * p.nz);
            if (p.nx * sp._center.x + p.ny * sp._center.y + p.nz * sp._center.z + len * sp._radius < p.d) {
                inside = false;
                break;
            }
        }
        visible += inside ? 1 : 0;
    }
    return visible;
}

template <bool (*Test)(const AABB &, const Frustum &)>
int oursBoxes(const Scene &s) {
    int visible = 0;
    for (const AABB &b : s.boxes) visible += Test(b, s.frustum) ? 1 : 0;
    return visible;
}

template <bool (*Test)(const Sphere &, const Frustum &)>
int oursSpheres(const Scene &s) {
    int visible = 0;
    for (const Sphere &sp : s.spheres) visible += Test(sp, s.frustum) ? 1 : 0;
    return visible;
}

using Pass = int (*)(const Scene &);

void run(benchmark::State &state, Pass pass) {
    const Scene &s = scene();
    int visible = 0;
    for (auto _ : state) {
        visible = pass(s);
        benchmark::DoNotOptimize(visible);
    }
    state.counters["visible"] = static_cast<double>(visible) / VOLUMES;
    state.SetItemsProcessed(state.iterations() * VOLUMES);
}

// Both passes in turn, each timed on its own; the counter is ours / baseline.
void ratio(benchmark::State &state, Pass ours, Pass baseline) {
    const Scene &s = scene();
    using Clock = std::chrono::steady_clock;
    Clock::duration oursTime{};
    Clock::duration baseTime{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        benchmark::DoNotOptimize(baseline(s));
        auto t1 = Clock::now();
        benchmark::DoNotOptimize(ours(s));
        auto t2 = Clock::now();
        baseTime += t1 - t0;
        oursTime += t2 - t1;
    }
    state.counters["ratio"] = static_cast<double>(oursTime.count()) / static_cast<double>(baseTime.count());
}

void Baseline_AabbFrustum(benchmark::State &state) { run(state, baselineBoxes); }
void Ours_AabbFrustum(benchmark::State &state) { run(state, oursBoxes<ox::geometry::aabbFrustum>); }
void Ratio_AabbFrustum(benchmark::State &state) { ratio(state, oursBoxes<ox::geometry::aabbFrustum>, baselineBoxes); }
void Ours_AabbFrustumAccurate(benchmark::State &state) { run(state, oursBoxes<ox::geometry::aabbFrustumAccurate>); }
void Ratio_AabbFrustumAccurate(benchmark::State &state) { ratio(state, oursBoxes<ox::geometry::aabbFrustumAccurate>, baselineBoxes); }

void Baseline_SphereFrustum(benchmark::State &state) { run(state, baselineSpheres); }
void Ours_SphereFrustum(benchmark::State &state) { run(state, oursSpheres<ox::geometry::sphereFrustum>); }
void Ratio_SphereFrustum(benchmark::State &state) { ratio(state, oursSpheres<ox::geometry::sphereFrustum>, baselineSpheres); }
void Ours_SphereFrustumAccurate(benchmark::State &state) { run(state, oursSpheres<ox::geometry::sphereFrustumAccurate>); }
void Ratio_SphereFrustumAccurate(benchmark::State &state) {
    ratio(state, oursSpheres<ox::geometry::sphereFrustumAccurate>, baselineSpheres);
}

BENCHMARK(Baseline_AabbFrustum)->Unit(benchmark::kMicrosecond);
BENCHMARK(Ours_AabbFrustum)->Unit(benchmark::kMicrosecond);
BENCHMARK(Ratio_AabbFrustum)->Unit(benchmark::kMicrosecond);
BENCHMARK(Ours_AabbFrustumAccurate)->Unit(benchmark::kMicrosecond);
BENCHMARK(Ratio_AabbFrustumAccurate)->Unit(benchmark::kMicrosecond);
BENCHMARK(Baseline_SphereFrustum)->Unit(benchmark::kMicrosecond);
BENCHMARK(Ours_SphereFrustum)->Unit(benchmark::kMicrosecond);
BENCHMARK(Ratio_SphereFrustum)->Unit(benchmark::kMicrosecond);
BENCHMARK(Ours_SphereFrustumAccurate)->Unit(benchmark::kMicrosecond);
BENCHMARK(Ratio_SphereFrustumAccurate)->Unit(benchmark::kMicrosecond);

} // namespace
