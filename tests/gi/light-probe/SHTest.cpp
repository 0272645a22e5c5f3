#include "gi/light-probe/SH.h"

#include <gtest/gtest.h>

#include <cmath>

#include "script/jswrapper/v8/SeTestSupport.h"

namespace ox::gi {
namespace {

TEST(PolynomialSolver, UniqueRoots) {
    struct Case {
        bool cubic;
        float a, b, c, root;
    };
    const Case cases[] = {
        {true, -6, 11, -6, 3},  // roots 1, 2, 3: the first non-negative of the trigonometric list
        {true, 0, 0, -8, 2},    // one real root
        {true, 0, 0, 0, 0},     // triple root at 0
        {true, 3, 3, 1, 0},     // triple root -1: none non-negative
        {false, 1, -4, 4, 2},   // double root
        {false, 0, 2, -4, 2},   // linear
        {false, 0, 0, 5, 0},    // constant
    };
    for (const Case &c : cases) {
        const float got = c.cubic ? PolynomialSolver::getCubicUniqueRoot(c.a, c.b, c.c)
                                  : PolynomialSolver::getQuadraticUniqueRoot(c.a, c.b, c.c);
        EXPECT_NEAR(got, c.root, 1e-4F) << c.cubic << " " << c.a << " " << c.b << " " << c.c;
    }
}

std::vector<Vec3> sampleCoefficients() {
    std::vector<Vec3> c;
    for (int i = 0; i < 9; ++i) c.emplace_back(10.0F * i + 1, 10.0F * i + 2, 10.0F * i + 3);
    return c;
}

// Array buffers live in the script engine.
class SHUboTest : public se::test::EngineTest {};

TEST_F(SHUboTest, PackingWritesSevenVec4AtTheOffset) {
    auto *buffer = new ArrayBuffer(40 * sizeof(float));
    buffer->addRef();
    Float32Array data(buffer, 0, buffer->byteLength());
    for (uint32_t i = 0; i < 40; ++i) data.data()[i] = -1.0F;
    const auto c = sampleCoefficients();
    ASSERT_TRUE(SH::updateUBOData(data, 4, c));
    for (uint32_t i : {0U, 1U, 2U, 3U, 32U, 33U, 39U}) EXPECT_EQ(data.data()[i], -1.0F) << i;
    EXPECT_FLOAT_EQ(data.data()[4], 31.0F * 0.155527F);
    EXPECT_FLOAT_EQ(data.data()[7], 1.0F * 0.0897936F + (61.0F * 0.301177F) / -3.0F);
    EXPECT_FLOAT_EQ(data.data()[4 + 24], 81.0F * 0.173884F);
    EXPECT_EQ(data.data()[4 + 27], 0.0F);
    // Out of range or too few coefficients: nothing written.
    EXPECT_FALSE(SH::updateUBOData(data, 13, c));
    EXPECT_FALSE(SH::updateUBOData(data, 0xFFFFFFF0U, c));
    EXPECT_FALSE(SH::updateUBOData(data, 0, std::vector<Vec3>(8)));
    EXPECT_EQ(data.data()[0], -1.0F);
    Float32Array empty;
    EXPECT_FALSE(SH::updateUBOData(empty, 0, c));
    buffer->release();
}

TEST(SH, ShaderEvaluationMatchesTheBasisOverPi) {
    const auto c = sampleCoefficients();
    for (const Vec3 &d : LightProbeSampler::uniformSampleSphereAll(16)) {
        const Vec3 expected = SH::evaluate(d, c) * (1.0F / 3.1415927F);
        const Vec3 got = SH::shaderEvaluate(d, c);
        EXPECT_NEAR(got.x, expected.x, 1e-3F);
        EXPECT_NEAR(got.z, expected.z, 1e-3F);
    }
}

TEST(SH, ProjectionOfAnalyticRadianceRecoversItsCoefficients) {
    // Radiance that is itself a band-0..2 function projects back onto the same coefficients.
    const auto truth = sampleCoefficients();
    const auto samples = LightProbeSampler::uniformSampleSphereAll(40000);
    std::vector<Vec3> values;
    for (const Vec3 &d : samples) values.push_back(SH::evaluate(d, truth));
    const auto projected = SH::project(samples, values);
    ASSERT_EQ(projected.size(), 9U);
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(projected[i].x, truth[i].x, 0.02F * truth[i].x + 0.05F) << i;
        EXPECT_NEAR(projected[i].z, truth[i].z, 0.02F * truth[i].z + 0.05F) << i;
    }
    // No samples: zeros, not infinities.
    for (const Vec3 &v : SH::project({}, {})) EXPECT_EQ(v, Vec3());
}

TEST(SH, CosineConvolutionScalesEachBand) {
    const auto out = SH::convolveCosine(std::vector<Vec3>(9, Vec3(1, 1, 1)));
    EXPECT_NEAR(out[0].x, 3.14159F, 1e-3F);
    EXPECT_NEAR(out[3].y, 2.0943F, 1e-3F);
    EXPECT_NEAR(out[8].z, 0.785398F, 1e-3F);
}

TEST(LightProbeSampler, SphereDirections) {
    EXPECT_EQ(LightProbeSampler::uniformSampleSphereAll(10).size(), 9U);
    EXPECT_TRUE(LightProbeSampler::uniformSampleSphereAll(0).empty());
    for (const Vec3 &d : LightProbeSampler::uniformSampleSphereAll(64)) EXPECT_NEAR(d.length(), 1.0F, 1e-5F);
    const Vec3 top = LightProbeSampler::uniformSampleSphere(0.0F, 0.3F);
    EXPECT_EQ(top.z, 1.0F);
    EXPECT_NEAR(top.x, 0.0F, 1e-6F);
}

} // namespace
} // namespace ox::gi
