#include <cmath>

#include "GeometryTestSupport.h"
#include "base/Log.h"
#include "math/Math.h"
#include "core/geometry/Spline.h"
#include "support/CaptureStdout.h"

namespace ox::geometry::test {
namespace {

TEST(SplineTest, InvalidKnotCountsWarnAndGiveZero) {
    const char *const fewLinear = "[WARN]: Spline error: less than 2 knots.";
    const char *const badBezier = "[WARN]: Spline error: less than 4 knots or not a multiple of 4.";
    const struct {
        SplineMode mode;
        size_t knots;
        uint32_t segments;
        const char *warning;
    } cases[] = {
        {SplineMode::CATMULL_ROM, 0, 0, fewLinear}, {SplineMode::LINEAR, 1, 0, fewLinear},
        {SplineMode::LINEAR, 3, 2, nullptr},        {SplineMode::BEZIER, 6, 0, badBezier},
        {SplineMode::BEZIER, 8, 2, nullptr},        {static_cast<SplineMode>(7), 8, 0, nullptr},
    };
    for (const auto &c : cases) {
        const Spline s(c.mode, std::vector<Vec3>(c.knots, Vec3(1, 1, 1)));
        const std::vector<std::string> lines = ox::test::splitLines(ox::test::captureStdout([&] {
            EXPECT_EQ(s.getSegments(), c.segments) << c.knots;
            if (c.segments == 0) {
                EXPECT_EQ(s.getPoint(0.5F), Vec3()) << c.knots;
            }
        }));
        if (c.warning) {
            // One warning per evaluation: getSegments, then getPoint.
            ASSERT_EQ(lines.size(), 2U) << c.knots;
            EXPECT_EQ(ox::test::withoutTime(lines[0]), c.warning);
        } else {
            EXPECT_TRUE(lines.empty()) << c.knots;
        }
    }
}

TEST(SplineTest, EvaluatesSegments) {
    const Spline two(SplineMode::LINEAR, {Vec3(0, 0, 0), Vec3(10, 0, 0)});
    EXPECT_EQ(two.getPoint(0.25F), Vec3(2.5F, 0, 0));
    EXPECT_EQ(two.getPoint(1), Vec3(10, 0, 0));
    EXPECT_EQ(two.getPoint(-3), Vec3(0, 0, 0));
    EXPECT_EQ(two.getPoint(std::nanf("")), Vec3(0, 0, 0));

    const Spline three(SplineMode::LINEAR, {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(1, 2, 0)});
    EXPECT_EQ(three.getPoint(0.5F), Vec3(1, 0, 0));
    expectNear(three.getPoint(0.3F, 1), Vec3(1, 0.6F, 0));
    EXPECT_EQ(three.getPoint(0.3F, 5), Vec3(1, 2, 0));

    std::vector<Vec3> knots;
    for (int i = 0; i < 8; ++i) knots.emplace_back(static_cast<float>(i), 0, 0);
    const Spline bezier(SplineMode::BEZIER, knots);
    EXPECT_EQ(bezier.getPoint(0.5F), Vec3(4, 0, 0));
    expectNear(bezier.getPoint(0.5F, 0), Vec3(1.5F, 0, 0));

    const Spline catmull(SplineMode::CATMULL_ROM, {Vec3(0, 0, 0), Vec3(1, 1, 0), Vec3(2, 0, 0), Vec3(3, 1, 0)});
    EXPECT_EQ(catmull.getPoint(0, 1), Vec3(1, 1, 0));
    // The first segment repeats knot 0 as its outer control point.
    expectNear(catmull.getPoint(0.5F, 0), Spline::calcCatmullRom(Vec3(0, 0, 0), Vec3(0, 0, 0), Vec3(1, 1, 0), Vec3(2, 0, 0), 0.5F));
    expectNear(catmull.getPoint(0.5F, 2), Spline::calcCatmullRom(Vec3(1, 1, 0), Vec3(2, 0, 0), Vec3(3, 1, 0), Vec3(3, 1, 0), 0.5F));

    EXPECT_TRUE(two.getPoints(0).empty());
    EXPECT_EQ(two.getPoints(1), std::vector<Vec3>{Vec3(0, 0, 0)});
    const std::vector<Vec3> samples = two.getPoints(5);
    ASSERT_EQ(samples.size(), 5U);
    EXPECT_EQ(samples[1], Vec3(2.5F, 0, 0));
    expectNear(samples[4], Vec3(10, 0, 0));
}

TEST(SplineTest, EditsKnots) {
    Spline s(SplineMode::LINEAR, {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(2, 0, 0)});
    s.insertKnot(100, Vec3(9, 9, 9));
    EXPECT_EQ(s.getKnot(3), Vec3(9, 9, 9));
    s.insertKnot(0, Vec3(-1, 0, 0));
    EXPECT_EQ(s.getKnot(0), Vec3(-1, 0, 0));
    s.removeKnot(1);
    EXPECT_EQ(s.getKnotCount(), 4U);
    EXPECT_EQ(s.getKnot(1), Vec3(1, 0, 0));
    s.setKnots(s.getKnots());
    EXPECT_EQ(s.getKnotCount(), 4U);

    Spline copy;
    Spline::copy(&copy, s);
    EXPECT_EQ(copy.getMode(), SplineMode::LINEAR);
    EXPECT_EQ(copy.getKnots(), s.getKnots());
    Spline::copy(&copy, copy);
    EXPECT_EQ(copy.getKnotCount(), 4U);
    Spline *cloned = Spline::clone(s);
    ASSERT_NE(cloned, nullptr);
    EXPECT_EQ(cloned->getKnots(), s.getKnots());
    EXPECT_EQ(cloned->getRefCount(), 0U);
    delete cloned;
}

} // namespace
} // namespace ox::geometry::test
