#include <benchmark/benchmark.h>
#include <tetgen.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "gi/light-probe/LightProbe.h"
#include "gi/light-probe/SH.h"

// The platform library names the program's entry; a benchmark never runs it.
int gameMain(int /*argc*/, const char ** /*argv*/) { return 0; }

namespace {

using ox::Vec3;
using ox::Vec4;
using ox::gi::LightProbesData;

std::vector<Vec3> cloud(uint32_t seed, size_t count, float extent) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-extent, extent);
    std::vector<Vec3> points;
    for (size_t i = 0; i < count; ++i) points.emplace_back(u(rng), u(rng), u(rng));
    return points;
}

LightProbesData &bakedData() {
    static LightProbesData data = [] {
        LightProbesData d;
        d.updateProbes(cloud(5, 1000, 50.0F));
        d.updateTetrahedrons();
        for (size_t i = 0; i < d.probes.size(); ++i) d.probes[i].coefficients.assign(9, Vec3(float(i % 7), 1, 2));
        return d;
    }();
    return data;
}

// Where model m is in frame f: a slow circle through the cloud, partly outside its hull.
Vec3 modelAt(size_t m, size_t f) {
    const float t = 0.01F * static_cast<float>(f) + 0.37F * static_cast<float>(m);
    const float r = 10.0F + 0.5F * static_cast<float>(m % 90);
    return {r * std::cos(t), 0.3F * static_cast<float>(m % 50) - 7.0F, r * std::sin(t)};
}

// The containing cell by computing every cell's weights.
int32_t scanCells(const LightProbesData &data, const Vec3 &p, Vec4 &weights) {
    Vec4 w;
    for (size_t i = 0; i < data.tetrahedrons.size(); ++i) {
        data.getBarycentricCoord(p, data.tetrahedrons[i], w);
        if (w.x >= 0 && w.y >= 0 && w.z >= 0 && w.w >= 0) {
            weights = w;
            return static_cast<int32_t>(i);
        }
    }
    return 0;
}

// Ours: walk from the model's previous cell, blend, pack; baseline: the same after a scan.
// Both run in turn inside each iteration; the ratio is baseline over ours.
void BM_SHQuery_walkVsScan(benchmark::State &state) {
    const LightProbesData &data = bakedData();
    constexpr size_t MODELS = 64;
    std::vector<int32_t> cells(MODELS, -1);
    std::vector<Vec3> coefficients;
    float packed[ox::gi::SH::UBO_FLOATS];
    double nanos[2] = {0, 0};
    size_t frame = 0;
    for (auto _ : state) {
        ++frame;
        auto begin = std::chrono::steady_clock::now();
        for (size_t m = 0; m < MODELS; ++m) {
            Vec4 w;
            cells[m] = data.getInterpolationWeights(modelAt(m, frame), cells[m], w);
            data.getInterpolationSHCoefficients(cells[m], w, coefficients);
            ox::gi::SH::pack(packed, coefficients);
            benchmark::DoNotOptimize(packed);
        }
        auto mid = std::chrono::steady_clock::now();
        for (size_t m = 0; m < MODELS; ++m) {
            Vec4 w;
            const int32_t cell = scanCells(data, modelAt(m, frame), w);
            data.getInterpolationSHCoefficients(cell, w, coefficients);
            ox::gi::SH::pack(packed, coefficients);
            benchmark::DoNotOptimize(packed);
        }
        auto end = std::chrono::steady_clock::now();
        nanos[0] += std::chrono::duration<double, std::nano>(mid - begin).count();
        nanos[1] += std::chrono::duration<double, std::nano>(end - mid).count();
    }
    const double queries = static_cast<double>(state.iterations()) * MODELS;
    state.counters["ours_ns"] = nanos[0] / queries;
    state.counters["scan_ns"] = nanos[1] / queries;
    state.counters["ratio"] = nanos[1] / nanos[0];
}
BENCHMARK(BM_SHQuery_walkVsScan);

// Delaunay::build (TetGen in a child process, adjacency, matrices) against a bare in-process
// tetrahedralize of the same 5k probes; the ratio is ours over bare.
void BM_Build_delaunayVsBareTetGen(benchmark::State &state) {
    const auto points = cloud(11, 5000, 50.0F);
    double nanos[2] = {0, 0};
    for (auto _ : state) {
        auto begin = std::chrono::steady_clock::now();
        LightProbesData data;
        data.updateProbes(points);
        data.updateTetrahedrons();
        benchmark::DoNotOptimize(data.tetrahedrons.data());
        auto mid = std::chrono::steady_clock::now();
        {
            tetgenio in;
            tetgenio out;
            in.firstnumber = 0;
            in.numberofpoints = static_cast<int>(points.size());
            in.pointlist = new REAL[points.size() * 3];
            for (size_t i = 0; i < points.size(); ++i) {
                in.pointlist[3 * i] = points[i].x;
                in.pointlist[3 * i + 1] = points[i].y;
                in.pointlist[3 * i + 2] = points[i].z;
            }
            tetgenbehavior behavior;
            behavior.quiet = 1;
            tetrahedralize(&behavior, &in, &out, nullptr, nullptr);
            benchmark::DoNotOptimize(out.tetrahedronlist);
        }
        auto end = std::chrono::steady_clock::now();
        nanos[0] += std::chrono::duration<double, std::nano>(mid - begin).count();
        nanos[1] += std::chrono::duration<double, std::nano>(end - mid).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = nanos[0] / n / 1e6;
    state.counters["bare_ms"] = nanos[1] / n / 1e6;
    state.counters["ratio"] = nanos[0] / nanos[1];
}
BENCHMARK(BM_Build_delaunayVsBareTetGen)->Unit(benchmark::kMillisecond);

} // namespace
