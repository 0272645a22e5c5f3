#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "math/Color.h"
#include "math/Math.h"
#include "math/Rect.h"
#include "math/Size.h"
#include "math/Utils.h"

namespace ox {
namespace {

uint32_t bitsOf(float f) {
    uint32_t u = 0;
    std::memcpy(&u, &f, sizeof(u));
    return u;
}

TEST(Color, PackingAndWrap) {
    const Color c(0x11223344U);
    EXPECT_EQ(c, Color(0x44, 0x33, 0x22, 0x11));
    EXPECT_EQ(Color(Color(10, 0, 0, 0), Color(5, 0, 0, 0)).r, 251);
    Color d;
    d.set(Color(0, 0, 0, 0), Color(1, 2, 3, 4));
    EXPECT_EQ(d, Color(1, 2, 3, 4));
    const uint8_t bytes[4] = {9, 8, 7, 6};
    EXPECT_EQ(Color(bytes), Color(9, 8, 7, 6));
    EXPECT_EQ(Color(), Color(0, 0, 0, 0));
    EXPECT_EQ(Color(255, 128, 0, 255).toVec4(), Vec4(1, 128.0F / 255.0F, 0, 1));
}

TEST(Size, ArithmeticAndEquality) {
    const Size s(4, 6);
    const Size half = s / 2;
    EXPECT_EQ(half.width, 2.0F);
    EXPECT_EQ(half.height, 3.0F);
    EXPECT_TRUE(std::isinf((s / 0).width));
    EXPECT_EQ((s + Size(1, 1)).width, 5.0F);
    EXPECT_EQ((s - Size(1, 1)).height, 5.0F);
    EXPECT_EQ((s * 0.5F).height, 3.0F);
    Size fromVec;
    fromVec = Vec2(7, 8);
    EXPECT_EQ(fromVec.width, 7.0F);
    EXPECT_TRUE(Size(0.5F, 0.5F).equals(Size(0.50000006F, 0.5F)));
    EXPECT_FALSE(Size(1, 1).equals(Size(1.0000001F, 1)));  // exactly EPSILON apart
    EXPECT_TRUE(Size::ZERO.equals(Size()));
}

TEST(Rect, Queries) {
    const Rect r(0, 0, 2, 2);
    EXPECT_TRUE(r.containsPoint(Vec2(2, 2)));
    EXPECT_FALSE(r.containsPoint(Vec2(2.0001F, 1)));
    EXPECT_TRUE(r.intersectsRect(Rect(2, 2, 1, 1)));  // touching
    EXPECT_FALSE(r.intersectsRect(Rect(2.5F, 0, 1, 1)));
    EXPECT_FALSE(r.intersectsRect(Rect(0, -3, 1, 1)));
    EXPECT_TRUE(r.intersectsRect(Rect(-1, -1, 5, 5)));

    struct Circle {
        Vec2 center;
        float radius;
        bool hits;
    };
    const Circle circles[] = {
        {{3, 3}, 1.5F, true},   // beyond the corner, within reach
        {{3, 3}, 1.0F, false},  // beyond the corner, out of reach
        {{3, 1}, 1.0F, true},   // beside an edge
        {{4, 1}, 1.0F, false},
        {{1, 1}, 0.1F, true},  // inside
    };
    for (const Circle &c : circles) {
        EXPECT_EQ(r.intersectsCircle(c.center, c.radius), c.hits) << c.center.x << "," << c.center.y << " r" << c.radius;
    }

    const Rect q(1, 2, 4, 6);
    EXPECT_EQ(q.getMinX(), 1.0F);
    EXPECT_EQ(q.getMidX(), 3.0F);
    EXPECT_EQ(q.getMaxX(), 5.0F);
    EXPECT_EQ(q.getMinY(), 2.0F);
    EXPECT_EQ(q.getMidY(), 5.0F);
    EXPECT_EQ(q.getMaxY(), 8.0F);
    EXPECT_TRUE(q.equals(Rect(Vec2(1, 2), Size(4, 6.0000001F))));
    EXPECT_FALSE(q.equals(Rect(1, 2, 4, 6.001F)));
}

TEST(Rect, BoundingRectangles) {
    const Rect a(0, 0, 2, 2);
    const Rect flipped(3, 3, -1, -1);
    const Rect u = a.unionWithRect(flipped);
    EXPECT_TRUE(u.equals(Rect(0, 0, 3, 3)));
    Rect merged = a;
    merged.merge(flipped);
    EXPECT_TRUE(merged.equals(Rect(0, 0, 2, 2)));
    merged.merge(Rect(-1, 1, 1, 5));
    EXPECT_TRUE(merged.equals(Rect(-1, 0, 3, 6)));
}

TEST(MathUtils, LargestComponent) {
    EXPECT_EQ(mathutils::absMaxComponent(Vec3(1, -3, 2)), -3.0F);
    EXPECT_EQ(mathutils::absMaxComponent(Vec3(2, -2, 0)), -2.0F);  // ties go to the later one
    EXPECT_EQ(mathutils::absMaxComponent(Vec3(2, -2, 2)), 2.0F);
    EXPECT_EQ(mathutils::maxComponent(Vec3(1, -3, 2)), 2.0F);
    EXPECT_EQ(mathutils::maxComponent(Vec3(-5, -3, -4)), -3.0F);
}

TEST(MathUtils, FloatToHalf) {
    struct Case {
        float in;
        uint16_t out;
    };
    const Case cases[] = {
        {1.0F, 0x3C00},      {-2.0F, 0xC000},     {65504.0F, 0x7BFF},
        {65519.0F, 0x7BFF},  {65520.0F, 0x7C00},  {1e6F, 0x7C00},
        {1e-5F, 0},          {-1e-5F, 0x8000},    {0.0F, 0},
        {-0.0F, 0x8000},     {0.5F, 0x3800},      {6.1035156e-05F, 0x0400},  // smallest normal half
        {1.00048828F, 0x3C01},  // half a unit rounds up
        {std::numeric_limits<float>::infinity(), 0x7C00},
        {-std::numeric_limits<float>::infinity(), 0xFC00},
        {std::numeric_limits<float>::quiet_NaN(), 0x7E00},
        {-std::numeric_limits<float>::quiet_NaN(), 0xFE00},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(mathutils::floatToHalf(c.in), c.out) << c.in;
    }
}

TEST(MathUtils, HalfToFloat) {
    struct Case {
        uint16_t in;
        float out;
    };
    const Case cases[] = {
        {0x3C00, 1.0F},          {0xC000, -2.0F},   {0x7BFF, 65504.0F},
        {0x0400, 6.1035156e-05F},  // smallest normal
        {0x0001, 5.9604645e-08F},  // smallest subnormal: 2^-24
        {0x03FF, 6.0975552e-05F},  // largest subnormal: 1023 * 2^-24
        {0x8200, -3.0517578e-05F},
        {0x3555, 0.33325195F},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(mathutils::halfToFloat(c.in), c.out) << std::hex << c.in;
    }
    EXPECT_EQ(bitsOf(mathutils::halfToFloat(0x0000)), 0U);
    EXPECT_EQ(bitsOf(mathutils::halfToFloat(0x8000)), 0x80000000U);  // -0
    EXPECT_EQ(mathutils::halfToFloat(0x7C00), std::numeric_limits<float>::infinity());
    EXPECT_EQ(mathutils::halfToFloat(0xFC00), -std::numeric_limits<float>::infinity());
    for (uint16_t nan : {0x7E00, 0x7C01, 0xFFFF, 0x7D00}) {
        EXPECT_TRUE(std::isnan(mathutils::halfToFloat(nan))) << std::hex << nan;
    }
    EXPECT_TRUE(std::signbit(mathutils::halfToFloat(0xFE00)));
    // Every finite half survives the trip through float and back, except the subnormals,
    // which encoding flushes to zero.
    for (uint32_t h = 0; h < 0x10000; ++h) {
        const auto half = static_cast<uint16_t>(h);
        if ((half & 0x7C00) == 0x7C00) {
            continue;
        }
        const uint16_t expected = (half & 0x7C00) == 0 ? static_cast<uint16_t>(half & 0x8000) : half;
        ASSERT_EQ(mathutils::floatToHalf(mathutils::halfToFloat(half)), expected) << std::hex << h;
    }
}

TEST(MathUtils, RandomStaysInRange) {
    float low = 1.0F;
    float high = 0.0F;
    double sum = 0.0;
    constexpr int DRAWS = 2000;
    for (int i = 0; i < DRAWS; ++i) {
        const float r = mathutils::random();
        ASSERT_GE(r, 0.0F);
        ASSERT_LE(r, 1.0F);
        low = std::min(low, r);
        high = std::max(high, r);
        sum += r;
    }
    // Loose bounds: a broken source (constant, or stuck bits) fails them, chance practically never.
    EXPECT_LT(low, 0.05F);
    EXPECT_GT(high, 0.95F);
    EXPECT_NEAR(sum / DRAWS, 0.5, 0.05);
}

} // namespace
} // namespace ox
