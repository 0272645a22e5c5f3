#include "gi/light-probe/LightProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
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

TEST(LightProbesData, RandomPointsLandInTheCellABruteForceScanFinds) {
    IntrusivePtr<LightProbesData> data(new LightProbesData());
    data->updateProbes(test::randomCloud(3, 200));
    data->updateTetrahedrons();
    const auto points = test::randomCloud(99, 300, 9.0F);
    int32_t cell = 0;
    for (const Vec3 &p : points) {
        Vec4 w;
        cell = data->getInterpolationWeights(p, cell, w);
        // Brute force: every cell whose weights are all non-negative holds the point.
        bool walkedCellHolds = w.x >= -1e-4F && w.y >= -1e-4F && w.z >= -1e-4F && w.w >= -1e-4F;
        bool someCellHolds = false;
        for (const auto &t : data->tetrahedrons) {
            Vec4 bw;
            data->getBarycentricCoord(p, t, bw);
            someCellHolds |= bw.x >= 0 && bw.y >= 0 && bw.z >= 0 && bw.w >= 0;
        }
        if (someCellHolds) {
            EXPECT_TRUE(walkedCellHolds) << p.x << " " << p.y << " " << p.z;
        }
        EXPECT_NEAR(w.x + w.y + w.z + w.w, 1.0F, 1e-3F);
    }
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
