#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_map>

#include "math/Math.h"
#include "math/Vec2.h"
#include "math/Vec3.h"
#include "math/Vec4.h"

namespace ox {
namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

#define EXPECT_VEC2(v, ex, ey)      \
    do {                            \
        EXPECT_FLOAT_EQ((v).x, ex); \
        EXPECT_FLOAT_EQ((v).y, ey); \
    } while (false)

#define EXPECT_VEC3(v, ex, ey, ez)  \
    do {                            \
        EXPECT_FLOAT_EQ((v).x, ex); \
        EXPECT_FLOAT_EQ((v).y, ey); \
        EXPECT_FLOAT_EQ((v).z, ez); \
    } while (false)

TEST(MathConstants, Values) {
    EXPECT_EQ(math::EPSILON, 1.1920929e-07F);
    EXPECT_EQ(math::EPSILON, std::ldexp(1.0F, -23));
    EXPECT_EQ(math::PI, 3.1415927F);
    EXPECT_EQ(math::PI_2, 6.2831855F);
    EXPECT_EQ(math::PI_SQR, 9.869604F);
    EXPECT_EQ(math::PI_INV, 0.31830987F);
    EXPECT_EQ(math::DEG_TO_RAD, 0.017453292F);
    EXPECT_FLOAT_EQ(math::RAD_TO_DEG * math::DEG_TO_RAD, 1.0F);
    EXPECT_NEAR(math::RAD_TO_DEG, 57.29577F, 2e-5F);
    EXPECT_EQ(math::MIN_FLOAT, 1.1754944e-38F);
    EXPECT_EQ(math::MAX_FLOAT, 3.4028235e+38F);
    EXPECT_EQ(math::LOW_EPSILON, 1e-4F);
    EXPECT_FLOAT_EQ(math::LN2 * math::LN2_INV, 1.0F);
    EXPECT_FLOAT_EQ(math::LN10 * math::LN10_INV, 1.0F);
    EXPECT_TRUE(std::isinf(math::POS_INFINITY) && math::POS_INFINITY > 0);
    EXPECT_TRUE(std::isinf(math::NEG_INFINITY) && math::NEG_INFINITY < 0);
}

TEST(Vec, DefaultsAndNamedConstants) {
    EXPECT_EQ(Vec3(), Vec3::ZERO);
    EXPECT_EQ(Vec4(), Vec4::ZERO);
    EXPECT_EQ(Vec3::FORWARD, Vec3(0, 0, -1));
    EXPECT_EQ(Vec2::ANCHOR_TOP_LEFT, Vec2(0, 1));
    EXPECT_EQ(Vec2::ANCHOR_MIDDLE_BOTTOM, Vec2(0.5F, 0));
    EXPECT_EQ(Vec4::UNIT_W, Vec4(0, 0, 0, 1));
    const float values[4] = {1, 2, 3, 4};
    EXPECT_EQ(Vec3(values), Vec3(1, 2, 3));
    EXPECT_EQ(Vec3(Vec3(1, 1, 1), Vec3(2, 3, 4)), Vec3(1, 2, 3));
    EXPECT_EQ(Vec4(Vec4(1, 1, 1, 1), Vec4(2, 3, 4, 5)), Vec4(1, 2, 3, 4));
}

TEST(Vec, NormalizeLeavesDegenerateVectorsAlone) {
    Vec3 zero;
    zero.normalize();
    EXPECT_EQ(zero, Vec3::ZERO);
    EXPECT_VEC2(Vec2(3, 4).getNormalized(), 0.6F, 0.8F);
    Vec2 nan(NaN, 1);
    nan.normalize();
    EXPECT_TRUE(std::isnan(nan.x));
    EXPECT_EQ(nan.y, 1.0F);
    EXPECT_VEC3(Vec3(0, 3, 4).getNormalized(), 0.0F, 0.6F, 0.8F);

    // Vec4 keeps a vector of squared length exactly 1 and one shorter than 2e-37.
    Vec4 unit(1, 0, 0, 0);
    unit.normalize();
    EXPECT_EQ(unit, Vec4(1, 0, 0, 0));
    Vec4 tiny(1e-38F, 0, 0, 0);
    tiny.normalize();
    EXPECT_EQ(tiny, Vec4(1e-38F, 0, 0, 0));
    const Vec4 n = Vec4(0, 0, 3, 4).getNormalized();
    EXPECT_FLOAT_EQ(n.z, 0.6F);
    EXPECT_FLOAT_EQ(n.w, 0.8F);
}

TEST(Vec, Angles) {
    EXPECT_EQ(Vec3::angle(Vec3(0, 0, 0), Vec3(1, 0, 0)), 0.0F);
    EXPECT_FLOAT_EQ(Vec3::angle(Vec3(1, 0, 0), Vec3(-1, 0, 0)), math::PI);
    EXPECT_FLOAT_EQ(Vec3::angle(Vec3(1, 0, 0), Vec3(0, 5, 0)), math::PI_DIV2);
    EXPECT_FLOAT_EQ(Vec2::angle(Vec2(1, 0), Vec2(0, -2)), math::PI_DIV2);
    EXPECT_EQ(Vec2(1, 1).getAngle(Vec2::ZERO), 0.0F);
    // Nearly parallel vectors whose cosine rounds past +-1 must not give NaN.
    for (float s : {1.0F, 3.0F, 7.0F, 0.1F, 123.456F}) {
        const Vec3 a(0.1F * s, 0.2F * s, 0.3F * s);
        EXPECT_FALSE(std::isnan(Vec3::angle(a, a * 3.0F))) << s;
        EXPECT_FALSE(std::isnan(Vec3::angle(a, a * -3.0F))) << s;
        EXPECT_FALSE(std::isnan(Vec2::angle(Vec2(a.x, a.y), Vec2(a.x, a.y) * 7.0F))) << s;
    }
    // Vec4::angle ignores w and keeps a bias of 1e-37.
    EXPECT_EQ(Vec4::angle(Vec4(1, 0, 0, 5), Vec4(1, 0, 0, -7)), 1e-37F);
    EXPECT_FLOAT_EQ(Vec4::angle(Vec4(1, 0, 0, 0), Vec4(0, 1, 0, 0)), math::PI_DIV2);
}

TEST(Vec, PackedColours) {
    EXPECT_EQ(Vec3::fromColor(0xAA112233), Vec3(0x11 / 255.0F, 0x22 / 255.0F, 0x33 / 255.0F));
    EXPECT_EQ(Vec4::fromColor(0x11223344), Vec4(0x11 / 255.0F, 0x22 / 255.0F, 0x33 / 255.0F, 0x44 / 255.0F));
    EXPECT_EQ(Vec4::fromColor(0xFF000000), Vec4(1, 0, 0, 0));
}

TEST(Vec, MoveTowardsAndSmooth) {
    struct Case {
        float maxDistance;
        Vec3 expected;
    };
    const Case cases[] = {{3, {3, 0, 0}}, {20, {10, 0, 0}}, {-3, {-3, 0, 0}}, {10, {10, 0, 0}}};
    for (const Case &c : cases) {
        Vec3 out;
        Vec3::moveTowards(Vec3::ZERO, Vec3(10, 0, 0), c.maxDistance, &out);
        EXPECT_EQ(out, c.expected) << c.maxDistance;
    }
    Vec3 same(1, 2, 3);
    Vec3::moveTowards(same, same, -5, &same);
    EXPECT_EQ(same, Vec3(1, 2, 3));

    Vec3 v(0, 0, 0);
    v.smooth(Vec3(10, 20, 30), 1, 1);
    EXPECT_EQ(v, Vec3(5, 10, 15));
    v.smooth(Vec3(100, 100, 100), 0, 1);
    EXPECT_EQ(v, Vec3(5, 10, 15));
}

TEST(Vec, ClampLetsMaximumWinAndNaNPass) {
    for (const Vec2 &in : {Vec2(0, 0), Vec2(3, 9), Vec2(-100, 100)}) {
        Vec2 v = in;
        v.clamp(Vec2(5, 5), Vec2(1, 1));
        EXPECT_EQ(v, Vec2(1, 1));
    }
    Vec3 out;
    Vec3::clamp(Vec3(NaN, -2, 7), Vec3(0, 0, 0), Vec3(5, 5, 5), &out);
    EXPECT_TRUE(std::isnan(out.x));
    EXPECT_EQ(out.y, 0.0F);
    EXPECT_EQ(out.z, 5.0F);
    Vec4 v4(-1, 0.5F, 2, NaN);
    v4.clamp(Vec4::ZERO, Vec4::ONE);
    EXPECT_EQ(v4.x, 0.0F);
    EXPECT_EQ(v4.y, 0.5F);
    EXPECT_EQ(v4.z, 1.0F);
    EXPECT_TRUE(std::isnan(v4.w));
}

TEST(Vec, MinMaxPreferNumbers) {
    Vec3 out;
    Vec3::max(Vec3(NaN, 1, 5), Vec3(2, NaN, 3), &out);
    EXPECT_EQ(out, Vec3(2, 1, 5));
    Vec3 a(NaN, 1, 5);
    Vec3::min(a, Vec3(2, NaN, 3), &a);
    EXPECT_EQ(a, Vec3(2, 1, 3));
}

TEST(Vec, CrossIsRightHandedAndMayAlias) {
    Vec3 v = Vec3::UNIT_X;
    Vec3::cross(v, Vec3::UNIT_Y, &v);
    EXPECT_EQ(v, Vec3::UNIT_Z);
    Vec3 w = Vec3::UNIT_Y;
    w.cross(Vec3::UNIT_X);
    EXPECT_EQ(w, -Vec3::UNIT_Z);
    EXPECT_FLOAT_EQ(Vec3(1, 2, 3).distance(Vec3(4, 6, 3)), 5.0F);
    EXPECT_FLOAT_EQ(Vec3(1, 2, 3).distanceSquared(Vec3(4, 6, 3)), 25.0F);
}

TEST(Vec, Vec4Arithmetic) {
    Vec4 v(1, 2, 4, -8);
    Vec4 inv;
    Vec4::inverse(v, &inv);
    EXPECT_EQ(inv, Vec4(1, 0.5F, 0.25F, -0.125F));
    Vec4::inverse(Vec4(0, 1, 1, 1), &inv);
    EXPECT_TRUE(std::isinf(inv.x));
    Vec4 l;
    Vec4::lerp(Vec4(0, 0, 0, 0), Vec4(2, 4, 6, 8), 1.5F, &l);
    EXPECT_EQ(l, Vec4(3, 6, 9, 12));
    EXPECT_TRUE(Vec4::ZERO.isZero());
    EXPECT_FALSE(Vec4(0, 0, 0, -1e-30F).isZero());
    EXPECT_TRUE(Vec4::ONE.isOne());
    EXPECT_FLOAT_EQ(Vec4(1, 1, 1, 1).length(), 2.0F);
    EXPECT_FLOAT_EQ(Vec4(1, 1, 1, 1).distance(Vec4(2, 2, 2, 2)), 2.0F);
}

TEST(Vec2, RotateAndEquality) {
    Vec2 v(1, 0);
    v.rotate(Vec2::ZERO, math::PI_DIV2);
    EXPECT_NEAR(v.x, 0.0F, 1e-7F);
    EXPECT_FLOAT_EQ(v.y, 1.0F);
    const Vec2 r = Vec2(2, 1).rotateByAngle(Vec2(1, 1), math::PI);
    EXPECT_FLOAT_EQ(r.x, 0.0F);
    EXPECT_NEAR(r.y, 1.0F, 1e-6F);

    EXPECT_TRUE(Vec2(1, 1).fuzzyEquals(Vec2(1.5F, 0.5F), 0.5F));
    EXPECT_FALSE(Vec2(1, 1).fuzzyEquals(Vec2(1.5F, 0.49F), 0.5F));
    EXPECT_FALSE(Vec2(0, 0).equals(Vec2(1.2e-7F, 0)));
    EXPECT_TRUE(Vec2(0, 0).equals(Vec2(1.1e-7F, 0)));
    EXPECT_FLOAT_EQ(Vec2(0, 0).distance(Vec2(3, 4)), 5.0F);
    EXPECT_FLOAT_EQ(crossProduct2Vector(Vec2(0, 0), Vec2(1, 0), Vec2(0, 0), Vec2(0, 1)), 1.0F);
}

TEST(Vec2, LineTests) {
    const Vec2 o(0, 0);
    float s = -1;
    float t = -1;
    EXPECT_TRUE(Vec2::isSegmentIntersect(o, {1, 1}, {0, 1}, {1, 0}));
    EXPECT_EQ(Vec2::getIntersectPoint(o, {1, 1}, {0, 1}, {1, 0}), Vec2(0.5F, 0.5F));
    EXPECT_TRUE(Vec2::isSegmentIntersect(o, {1, 1}, {1, 1}, {2, 0}));  // shared end point
    EXPECT_FALSE(Vec2::isSegmentIntersect(o, {1, 1}, {3, 0}, {3, 5}));  // lines cross outside
    ASSERT_TRUE(Vec2::isLineIntersect(o, {2, 0}, {1, -1}, {1, 1}, &s, &t));
    EXPECT_FLOAT_EQ(s, 0.5F);
    EXPECT_FLOAT_EQ(t, 0.5F);
    EXPECT_TRUE(Vec2::isLineIntersect(o, {2, 0}, {1, -1}, {1, 1}));  // no outputs wanted

    // Parallel distinct lines, and the same line.
    EXPECT_TRUE(Vec2::isLineParallel(o, {1, 1}, {0, 1}, {1, 2}));
    EXPECT_FALSE(Vec2::isLineOverlap(o, {1, 1}, {0, 1}, {1, 2}));
    EXPECT_EQ(Vec2::getIntersectPoint(o, {1, 1}, {0, 1}, {1, 2}), Vec2::ZERO);
    EXPECT_TRUE(Vec2::isLineOverlap(o, {1, 1}, {2, 2}, {3, 3}));
    EXPECT_FALSE(Vec2::isLineParallel(o, {1, 1}, {2, 2}, {3, 3}));

    // An undefined line answers false everywhere.
    EXPECT_FALSE(Vec2::isLineIntersect(o, o, {0, 1}, {1, 0}, &s, &t));
    EXPECT_FALSE(Vec2::isLineOverlap(o, o, o, {1, 0}));
    EXPECT_FALSE(Vec2::isLineParallel({1, 1}, {2, 2}, {3, 3}, {3, 3}));
    EXPECT_FALSE(Vec2::isSegmentIntersect(o, o, o, o));
    EXPECT_EQ(Vec2::getIntersectPoint({1, 1}, {1, 1}, {0, 1}, {1, 0}), Vec2::ZERO);
}

TEST(Vec2, SegmentOverlap) {
    struct Case {
        Vec2 a, b, c, d;
        bool overlaps;
        Vec2 start, end;
    };
    const Case cases[] = {
        {{0, 0}, {4, 0}, {2, 0}, {6, 0}, true, {2, 0}, {4, 0}},
        {{0, 0}, {4, 4}, {1, 1}, {2, 2}, true, {1, 1}, {2, 2}},
        {{4, 4}, {0, 0}, {2, 2}, {6, 6}, true, {2, 2}, {4, 4}},
        {{0, 0}, {4, 4}, {5, 5}, {6, 6}, false, {}, {}},
        {{0, 0}, {4, 0}, {0, 1}, {4, 1}, false, {}, {}},  // parallel, not collinear
    };
    for (const Case &c : cases) {
        Vec2 s(-9, -9);
        Vec2 e(-9, -9);
        EXPECT_EQ(Vec2::isSegmentOverlap(c.a, c.b, c.c, c.d, &s, &e), c.overlaps);
        if (c.overlaps) {
            EXPECT_EQ(s, c.start);
            EXPECT_EQ(e, c.end);
        } else {
            EXPECT_EQ(s, Vec2(-9, -9));
        }
        EXPECT_EQ(Vec2::isSegmentOverlap(c.a, c.b, c.c, c.d), c.overlaps);
    }
}

TEST(Vec2, OneDimensionOverlap) {
    struct Case {
        float a, b, c, d;
        bool overlaps;
        float start, end;
    };
    const Case cases[] = {
        {0, 4, 2, 6, true, 2, 4},   // CD starts inside AB
        {2, 6, 0, 4, true, 2, 4},   // AB starts inside CD
        {1, 2, 0, 5, true, 1, 2},   // AB inside CD
        {0, 5, 1, 2, true, 1, 2},   // CD inside AB
        {0, 1, 1, 2, true, 1, 1},   // touching
        {0, 1, 2, 3, false, 0, 0},  // apart
    };
    for (const Case &c : cases) {
        float s = -9;
        float e = -9;
        EXPECT_EQ(isOneDimensionSegmentOverlap(c.a, c.b, c.c, c.d, &s, &e), c.overlaps);
        EXPECT_EQ(s, c.overlaps ? c.start : -9.0F);
        EXPECT_EQ(e, c.overlaps ? c.end : -9.0F);
    }
}

TEST(Vec4, HashValuesAndExactKeys) {
    const Hasher<Vec4> hash;
    EXPECT_EQ(hash(Vec4(0, 0, 0, 0)), 0xa9737b56U);
    EXPECT_EQ(hash(Vec4(1, 2, 3, 4)), 0x607f5256U);

    std::unordered_map<Vec4, int, Hasher<Vec4>> map;
    map[Vec4(1, 2, 3, 4)] = 1;
    map[Vec4(1, 2, 3, 4.0000005F)] = 2;
    EXPECT_EQ(map.size(), 2U);
    EXPECT_EQ(map.at(Vec4(1, 2, 3, 4)), 1);
}

} // namespace
} // namespace ox
