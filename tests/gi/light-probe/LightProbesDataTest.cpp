#include "gi/light-probe/LightProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <cmath>
#include <limits>

#include "ProbeClouds.h"

namespace ox::gi {
namespace {

// The unit tetrahedron's cells in the documented order: the tetrahedron (0, 1, 2, 3) and its
// outer cells (1, 2, 3), (0, 3, 2), (0, 1, 3), (0, 2, 1).
IntrusivePtr<LightProbesData> unitData() {
    IntrusivePtr<LightProbesData> data(new LightProbesData());
    data->updateProbes(test::unitTetrahedron());
    data->updateTetrahedrons();
    return data;
}

int32_t outerCell(const LightProbesData &data, int32_t a, int32_t b, int32_t c) {
    for (size_t i = 0; i < data.tetrahedrons.size(); ++i) {
        const Tetrahedron &t = data.tetrahedrons[i];
        if (t.isOuterCell() && t.vertex0 == a && t.vertex1 == b && t.vertex2 == c) return static_cast<int32_t>(i);
    }
    return -99;
}

// Weights by probe index, whatever order TetGen gave the tetrahedron's vertices.
Vec4 byProbe(const Tetrahedron &t, const Vec4 &w) {
    float out[4] = {0, 0, 0, 0};
    const float in[4] = {w.x, w.y, w.z, w.w};
    const int32_t v[4] = {t.vertex0, t.vertex1, t.vertex2, t.vertex3};
    for (int i = 0; i < 4; ++i) {
        if (v[i] >= 0) out[v[i]] += in[i];
    }
    return {out[0], out[1], out[2], out[3]};
}

void expectNear(const Vec4 &a, const Vec4 &b) {
    EXPECT_NEAR(a.x, b.x, 1e-5F);
    EXPECT_NEAR(a.y, b.y, 1e-5F);
    EXPECT_NEAR(a.z, b.z, 1e-5F);
    EXPECT_NEAR(a.w, b.w, 1e-5F);
}

TEST(LightProbesData, WalkFindsTheUnitTetrahedronCells) {
    auto data = unitData();
    ASSERT_EQ(data->tetrahedrons.size(), 5U);
    struct Case {
        Vec3 position;
        int32_t start;
        int32_t expectedCell; // ANY: TetGen's vertex order decides between equal weights
        Vec4 probeWeights;
    };
    constexpr int32_t ANY = -1;
    const int32_t face123 = outerCell(*data, 1, 2, 3);
    const int32_t face013 = outerCell(*data, 0, 1, 3);
    const Case cases[] = {
        {{0.1F, 0.2F, 0.3F}, 0, 0, {0.4F, 0.1F, 0.2F, 0.3F}},
        {{0.1F, 0.2F, 0.3F}, -1, 0, {0.4F, 0.1F, 0.2F, 0.3F}},
        {{0.1F, 0.2F, 0.3F}, 99, 0, {0.4F, 0.1F, 0.2F, 0.3F}},
        {{2, 2, 2}, 0, face123, {0, 1.0F / 3, 1.0F / 3, 1.0F / 3}},
        {{-1, -1, -1}, 0, ANY, {1, 0, 0, 0}},
        {{5, 0, 0}, 0, face123, {0, 1, 0, 0}},
        {{5, 0, 0}, face013, face013, {0, 1, 0, 0}},
    };
    for (const Case &c : cases) {
        Vec4 weights(-7, -7, -7, -7);
        const int32_t cell = data->getInterpolationWeights(c.position, c.start, weights);
        if (c.expectedCell != ANY) {
            EXPECT_EQ(cell, c.expectedCell);
        }
        // The returned weights are the returned cell's own.
        expectNear(byProbe(data->tetrahedrons[cell], weights), c.probeWeights);
    }
}

TEST(LightProbesData, WalkWithNoCellsLeavesTheWeights) {
    LightProbesData data;
    Vec4 weights(1, 2, 3, 4);
    EXPECT_EQ(data.getInterpolationWeights({0, 0, 0}, 5, weights), 0);
    EXPECT_EQ(weights, Vec4(1, 2, 3, 4));
}

// --- an independent double-precision reference ------------------------------------------------

struct D3 {
    double x, y, z;
};
D3 d3(const Vec3 &v) { return {v.x, v.y, v.z}; }
D3 operator-(const D3 &a, const D3 &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 operator+(const D3 &a, const D3 &b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
D3 operator*(const D3 &a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(const D3 &a, const D3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 crossD(const D3 &a, const D3 &b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double det(const D3 &a, const D3 &b, const D3 &c) { return dot(a, crossD(b, c)); }

// Weights of p in the tetrahedron by Cramer's rule, per cell vertex.
std::array<double, 4> tetrahedronWeights(const std::array<D3, 4> &v, const D3 &p) {
    const D3 a = v[0] - v[3], b = v[1] - v[3], c = v[2] - v[3], q = p - v[3];
    const double d = det(a, b, c);
    const double w0 = det(q, b, c) / d, w1 = det(a, q, c) / d, w2 = det(a, b, q) / d;
    return {w0, w1, w2, 1.0 - w0 - w1 - w2};
}

// Weights of p in an outer cell at every t >= 0 where p lies in the plane of the triangle
// (Pi + t·Ni): t found by scanning a growing grid and bisecting each sign change.
std::vector<std::array<double, 3>> outerCellWeights(const std::array<D3, 3> &pos, const std::array<D3, 3> &nrm,
                                                    const D3 &p, double scale) {
    auto corner = [&](int i, double t) { return pos[i] + nrm[i] * t; };
    auto f = [&](double t) { return det(corner(0, t) - p, corner(1, t) - p, corner(2, t) - p); };
    std::vector<std::array<double, 3>> found;
    auto addAt = [&](double t) {
        const D3 a = corner(0, t), b = corner(1, t), c = corner(2, t);
        const D3 n = crossD(b - a, c - a);
        const double nn = dot(n, n);
        if (nn == 0) return;
        const double w0 = dot(n, crossD(b - p, c - p)) / nn, w1 = dot(n, crossD(c - p, a - p)) / nn;
        found.push_back({w0, w1, 1.0 - w0 - w1});
    };
    double t0 = 0.0;
    double f0 = f(t0);
    if (f0 == 0.0) addAt(0.0);
    for (double step = scale * 1e-4; t0 < scale * 1e5; step *= 1.05) {
        const double t1 = t0 + step;
        const double f1 = f(t1);
        if ((f0 < 0) != (f1 < 0)) {
            double lo = t0, hi = t1, flo = f0;
            for (int i = 0; i < 80; ++i) {
                const double mid = 0.5 * (lo + hi);
                const double fm = f(mid);
                if ((fm < 0) == (flo < 0)) {
                    lo = mid;
                    flo = fm;
                } else {
                    hi = mid;
                }
            }
            addAt(0.5 * (lo + hi));
        }
        t0 = t1;
        f0 = f1;
    }
    return found;
}

std::vector<Vec3> scaled(const std::vector<Vec3> &points, float scale) {
    std::vector<Vec3> out;
    for (const Vec3 &p : points) out.push_back(p * scale);
    return out;
}

// Twenty points and copies of them a rounding error away.
std::vector<Vec3> nearCoincidentCloud() {
    auto points = test::randomCloud(5, 20);
    const size_t n = points.size();
    for (size_t i = 0; i < n; ++i) points.push_back(points[i] + Vec3(1e-7F, -1e-7F, 1e-7F) * (1.0F + float(i % 3)));
    return points;
}

// Points inside and outside the hull of clouds of several shapes and sizes, from remembered and
// fresh cells: every answer has finite non-negative weights summing to 1; inside the hull the
// cell holds the point and its weights are the point's barycentric weights; outside, when an
// outer cell holds the point, the answer is such a cell with its weights.
TEST(LightProbesData, WeightsMatchADoublePrecisionReferenceOverCloudsAndScales) {
    struct Cloud {
        const char *name;
        std::vector<Vec3> points;
    };
    const std::vector<Cloud> clouds = {
        {"random 200", test::randomCloud(3, 200)},
        {"random 12", test::randomCloud(11, 12)},
        {"near-coincident copies", nearCoincidentCloud()},
    };
    for (const Cloud &cloud : clouds) {
        for (const float scale : {0.001F, 0.01F, 1.0F, 100.0F, 10000.0F}) {
            SCOPED_TRACE(std::string(cloud.name) + " at scale " + std::to_string(scale));
            IntrusivePtr<LightProbesData> data(new LightProbesData());
            data->updateProbes(scaled(cloud.points, scale));
            data->updateTetrahedrons();
            ASSERT_FALSE(data->empty());
            const double size = 10.0 * scale;
            const double slack = 1e-4; // inside a cell by this margin
            auto queries = scaled(test::randomCloud(99, 200, 9.0F), scale);
            for (const Vec3 &far : scaled(test::randomCloud(98, 200, 30.0F), scale)) queries.push_back(far);
            int32_t remembered = 0;
            int inside = 0;
            int claimedOutside = 0;
            for (size_t q = 0; q < queries.size(); ++q) {
                const Vec3 &p = queries[q];
                const D3 pd = d3(p);
                Vec4 w;
                const int32_t start = q % 2 ? remembered : static_cast<int32_t>(q * 7919 % data->tetrahedrons.size());
                const int32_t cell = data->getInterpolationWeights(p, start, w);
                remembered = cell;
                ASSERT_TRUE(cell >= 0 && static_cast<size_t>(cell) < data->tetrahedrons.size());
                const float got[4] = {w.x, w.y, w.z, w.w};
                for (float x : got) ASSERT_TRUE(std::isfinite(x) && x >= 0.0F) << x << " at query " << q;
                EXPECT_NEAR(w.x + w.y + w.z + w.w, 1.0F, 1e-4F) << q;

                // Which inner cell holds the point, by the reference.
                int32_t holder = -1;
                for (size_t i = 0; i < data->tetrahedrons.size() && holder < 0; ++i) {
                    const Tetrahedron &t = data->tetrahedrons[i];
                    if (!t.isInnerTetrahedron()) continue;
                    const std::array<D3, 4> v{d3(data->probes[t.vertex0].position), d3(data->probes[t.vertex1].position),
                                              d3(data->probes[t.vertex2].position), d3(data->probes[t.vertex3].position)};
                    const auto ref = tetrahedronWeights(v, pd);
                    if (std::min({ref[0], ref[1], ref[2], ref[3]}) >= slack) holder = static_cast<int32_t>(i);
                }
                const Tetrahedron &t = data->tetrahedrons[cell];
                if (holder >= 0) {
                    ++inside;
                    ASSERT_TRUE(t.isInnerTetrahedron()) << "query " << q;
                    const std::array<D3, 4> v{d3(data->probes[t.vertex0].position), d3(data->probes[t.vertex1].position),
                                              d3(data->probes[t.vertex2].position), d3(data->probes[t.vertex3].position)};
                    const auto ref = tetrahedronWeights(v, pd);
                    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], ref[i], 2e-3) << "query " << q << " weight " << i;
                    continue;
                }
                if (t.isInnerTetrahedron()) continue; // on a face of the hull: either side answers
                // Outside: where the returned cell holds the point by its own weights (a cell
                // in whose region the point lies, not a gap's clamped blend), the weights are the
                // reference's at one of the planes through the point.
                Vec4 own;
                data->getBarycentricCoord(p, t, own);
                if (std::min({own.x, own.y, own.z, own.w}) < 0.0F) continue;
                ++claimedOutside;
                const std::array<D3, 3> pos{d3(data->probes[t.vertex0].position), d3(data->probes[t.vertex1].position),
                                            d3(data->probes[t.vertex2].position)};
                const std::array<D3, 3> nrm{d3(data->probes[t.vertex0].normal), d3(data->probes[t.vertex1].normal),
                                            d3(data->probes[t.vertex2].normal)};
                EXPECT_GE(dot(pd - pos[0], crossD(pos[1] - pos[0], pos[2] - pos[0])), 0.0) << "query " << q;
                double closest = 1e300;
                for (const auto &ref : outerCellWeights(pos, nrm, pd, size)) {
                    closest = std::min(closest, std::max({std::abs(got[0] - ref[0]), std::abs(got[1] - ref[1]),
                                                          std::abs(got[2] - ref[2])}));
                }
                EXPECT_LT(closest, 5e-3) << "query " << q << " in cell " << cell;
                EXPECT_EQ(got[3], 0.0F);
            }
            EXPECT_GT(inside, 10);
            EXPECT_GT(claimedOutside, 50);
        }
    }
}

// A model standing still outside a large mesh asks for its weights every frame: each answer
// comes from the cells near the last one, not from a pass over all of them. Timed against such a
// pass, made alongside for a few of the queries: the local answers cost a small part of it.
TEST(LightProbesData, OutsideQueriesOfALargeMeshStayLocal) {
    using Clock = std::chrono::steady_clock;
    IntrusivePtr<LightProbesData> data(new LightProbesData());
    data->updateProbes(test::randomCloud(17, 10000));
    data->updateTetrahedrons();
    ASSERT_GT(data->tetrahedrons.size(), 50000U);
    const auto models = test::randomCloud(23, 100, 40.0F);
    constexpr int FRAMES = 20;
    int negative = 0;
    auto start = Clock::now();
    for (const Vec3 &position : models) {
        int32_t cell = 0;
        for (int frame = 0; frame < FRAMES; ++frame) {
            Vec4 w;
            cell = data->getInterpolationWeights(position, cell, w);
            negative += std::min({w.x, w.y, w.z, w.w}) < 0.0F;
        }
    }
    const double local = std::chrono::duration<double>(Clock::now() - start).count();

    // Every cell's weights for a tenth of the models, once each.
    start = Clock::now();
    size_t sideOf = 0;
    for (size_t m = 0; m < models.size(); m += 10) {
        Vec4 w;
        for (const Tetrahedron &tet : data->tetrahedrons) sideOf += data->getBarycentricCoord(models[m], tet, w) && w.x < 0.0F;
    }
    const double passes = std::chrono::duration<double>(Clock::now() - start).count();
    const double passPerQuery = passes / static_cast<double>((models.size() + 9) / 10);
    EXPECT_GT(sideOf, 0U);
    // A pass per query would cost the FRAMES x 100 queries 2,000 passes; they may cost 50.
    EXPECT_LT(local, passPerQuery * 50) << local << " s for " << FRAMES * models.size() << " queries, "
                                        << passPerQuery << " s a pass";
    EXPECT_EQ(negative, 0);
}

TEST(LightProbesData, HostileCellsAndProbesStayInsideTheLists) {
    auto data = unitData();
    for (auto &p : data->probes) p.coefficients.assign(9, Vec3(1, 1, 1));
    std::vector<Vec3> out{{5, 5, 5}};
    const Vec4 w(0.25F, 0.25F, 0.25F, 0.25F);
    // Cell index outside the list, probe index outside the list, too few coefficients.
    EXPECT_FALSE(data->getInterpolationSHCoefficients(-1, w, out));
    EXPECT_FALSE(data->getInterpolationSHCoefficients(5, w, out));
    auto broken = *data;
    broken.tetrahedrons[0].vertex2 = 1000;
    EXPECT_FALSE(broken.getInterpolationSHCoefficients(0, w, out));
    Vec4 walked;
    EXPECT_EQ(broken.getInterpolationWeights({0.1F, 0.1F, 0.1F}, 0, walked), 0);
    EXPECT_EQ(walked, Vec4(0, 0, 0, 0));
    auto shortProbe = *data;
    shortProbe.probes[3].coefficients.resize(4);
    EXPECT_FALSE(shortProbe.getInterpolationSHCoefficients(0, w, out));
    EXPECT_EQ(out.size(), 1U);

    // Neighbours out of range or in a cycle: the walk stops at the cell it is in.
    auto cyclic = *data;
    for (auto &t : cyclic.tetrahedrons) {
        for (auto &n : t.neighbours) n = (&t == &cyclic.tetrahedrons[0]) ? 1 : 0;
    }
    cyclic.tetrahedrons[1].neighbours[3] = 123456;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Vec3 &p : {Vec3(50, 50, 50), Vec3(nan, 0, 0), Vec3(-3, 0.5F, 9)}) {
        Vec4 cw;
        const int32_t cell = cyclic.getInterpolationWeights(p, 0, cw);
        ASSERT_TRUE(cell >= 0 && cell < 5);
        if (std::isnan(p.x)) continue;
        // The weights handed back are never negative; they are the returned cell's own where
        // that cell holds the point.
        EXPECT_GE(std::min({cw.x, cw.y, cw.z, cw.w}), 0.0F);
        EXPECT_NEAR(cw.x + cw.y + cw.z + cw.w, 1.0F, 1e-5F);
        Vec4 own;
        cyclic.getBarycentricCoord(p, cyclic.tetrahedrons[cell], own);
        if (std::min({own.x, own.y, own.z, own.w}) >= 0.0F) {
            EXPECT_EQ(cw, own);
        }
    }

    EXPECT_TRUE(data->getInterpolationSHCoefficients(0, w, out));
    ASSERT_EQ(out.size(), 9U);
    EXPECT_EQ(out[8], Vec3(1, 1, 1));
}

TEST(LightProbesData, BlendWeighsTheCellsProbes) {
    auto data = unitData();
    std::vector<Vec3> out;
    EXPECT_FALSE(data->getInterpolationSHCoefficients(0, {}, out)); // not baked
    for (size_t i = 0; i < 4; ++i) data->probes[i].coefficients.assign(9, Vec3(float(i), 10.0F * i, 0));
    ASSERT_TRUE(data->hasCoefficients());
    Vec4 w;
    const int32_t cell = data->getInterpolationWeights({0.1F, 0.2F, 0.3F}, 0, w);
    ASSERT_TRUE(data->getInterpolationSHCoefficients(cell, w, out));
    // 0.4·0 + 0.1·1 + 0.2·2 + 0.3·3
    EXPECT_NEAR(out[4].x, 1.4F, 1e-5F);
    EXPECT_NEAR(out[4].y, 14.0F, 1e-4F);
    // An outer cell blends its three probes only.
    const int32_t outer = data->getInterpolationWeights({2, 2, 2}, 0, w);
    ASSERT_TRUE(data->getInterpolationSHCoefficients(outer, w, out));
    EXPECT_NEAR(out[0].x, 2.0F, 1e-5F);
}

TEST(LightProbesData, TriangleWeightsOfADegenerateTriangleAreZero) {
    EXPECT_EQ(LightProbesData::getTriangleBarycentricCoord({0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {1, 0, 0}), Vec3());
    const Vec3 w = LightProbesData::getTriangleBarycentricCoord({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.25F, 0.5F, 0});
    EXPECT_NEAR(w.x, 0.25F, 1e-6F);
    EXPECT_NEAR(w.y, 0.25F, 1e-6F);
    EXPECT_NEAR(w.z, 0.5F, 1e-6F);
}

} // namespace
} // namespace ox::gi
