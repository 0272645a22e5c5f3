#include <gtest/gtest.h>

#include "SpineTestSupport.h"
#include "spine/Color.h"
#include "spine/HasRendererObject.h"
#include "spine/MathUtil.h"
#include "spine/SpineString.h"
#include "spine/Vector.h"

namespace spine::test {
namespace {

using SupportTest = SpineTest;

TEST_F(SupportTest, StringKeepsNullApartFromEmptyAndCopiesDeeply) {
    const String never;
    const String empty("");
    EXPECT_TRUE(never.isNull());
    EXPECT_FALSE(empty.isNull());
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_NE(never, empty);

    String a("bone");
    String b(a);
    b += "-tip";
    b += b; // appending itself
    EXPECT_STREQ(a.buffer(), "bone");
    EXPECT_STREQ(b.buffer(), "bone-tipbone-tip");
    EXPECT_EQ(b.length(), 16u);
    a = never;
    EXPECT_TRUE(a.isNull());
}

TEST_F(SupportTest, VectorAddsItsOwnElementWhileGrowingAndCopiesDeeply) {
    Vector<String> names;
    names.add(String("first"));
    for (int i = 0; i < 20; ++i) {
        names.add(names[0]); // the argument lives in the storage that grows
    }
    EXPECT_EQ(names.size(), 21u);
    EXPECT_STREQ(names[20].buffer(), "first");

    Vector<String> copy(names);
    copy[0] = "changed";
    EXPECT_STREQ(names[0].buffer(), "first");
    copy.removeAt(0);
    copy.removeAt(1000); // out of range: nothing
    EXPECT_EQ(copy.size(), 20u);
    EXPECT_EQ(copy.indexOf(String("first")), 0);
    names.addAll(names);
    EXPECT_EQ(names.size(), 42u);
}

TEST_F(SupportTest, ColourConstructorAndSetClampButFieldsDoNot) {
    Color c(2, -1, 0.5f, 1);
    EXPECT_EQ(c.r, 1);
    EXPECT_EQ(c.g, 0);
    EXPECT_EQ(c.b, 0.5f);
    c.r = 5;
    EXPECT_EQ(c.r, 5);
    c.clamp();
    EXPECT_EQ(c.r, 1);
    Color d(0.8f, 0, 0, 1);
    d.add(0.5f, 0.5f, 0.5f, 0.5f);
    EXPECT_FLOAT_EQ(d.r, 1);
    EXPECT_FLOAT_EQ(d.g, 0.5f);
    EXPECT_FLOAT_EQ(d.a, 1);
}

TEST_F(SupportTest, MathHelpers) {
    EXPECT_EQ(MathUtil::ipow(3, 4), 81u);
    EXPECT_EQ(MathUtil::ipow(2, 63), 1ULL << 63);
    EXPECT_EQ(MathUtil::ipow(7, 0), 1u);
    EXPECT_EQ(MathUtil::ipow(1, 0xffffffffU), 1u); // a huge exponent takes no time
    EXPECT_EQ(MathUtil::sign(-3), -1);
    EXPECT_EQ(MathUtil::sign(0), 0);
    for (int i = 0; i < 1000; ++i) {
        const float t = MathUtil::randomTriangular(-2, 10);
        ASSERT_GE(t, -2);
        ASSERT_LE(t, 10);
    }
    PowInterpolation pow2(2);
    PowOutInterpolation powOut2(2);
    EXPECT_FLOAT_EQ(pow2.apply(0.25f), 0.125f);
    EXPECT_FLOAT_EQ(pow2.apply(0.75f), 0.875f);
    EXPECT_FLOAT_EQ(powOut2.apply(0.5f), 0.75f);
    EXPECT_FLOAT_EQ(pow2.interpolate(10, 20, 0.25f), 11.25f);
}

int disposed = 0;
void countDispose(void *) { ++disposed; }

TEST_F(SupportTest, RendererObjectIsDisposedWhenReplacedByAnotherOrWithItsHolder) {
    int first = 0, second = 0;
    disposed = 0;
    {
        HasRendererObject holder;
        holder.setRendererObject(&first, countDispose);
        holder.setRendererObject(&first, countDispose); // the same object: kept
        EXPECT_EQ(disposed, 0);
        holder.setRendererObject(&second, countDispose);
        EXPECT_EQ(disposed, 1);
    }
    EXPECT_EQ(disposed, 2);
}

TEST(CountingExtensionTest, SeesALeakAndAFreeOfAForeignBlock) {
    const size_t live = counting().live();
    const size_t bad = counting().badFrees();
    char *block = SpineExtension::alloc<char>(16, __FILE__, __LINE__);
    EXPECT_EQ(counting().live(), live + 1);
    SpineExtension::free(block, __FILE__, __LINE__);
    int local = 0;
    SpineExtension::free(&local, __FILE__, __LINE__);
    EXPECT_EQ(counting().live(), live);
    EXPECT_EQ(counting().badFrees(), bad + 1);
}

} // namespace
} // namespace spine::test

#include "spine/Animation.h"
#include "spine/AnimationStateData.h"
#include "spine/SkeletonData.h"

namespace spine::test {
namespace {

TEST_F(SupportTest, MixDurationsByPairFallBackToTheDefault) {
    SkeletonData data;
    Vector<Timeline *> none;
    auto *walk = new Animation("walk", none, 1);
    auto *run = new Animation("run", none, 0.5f);
    data.getAnimations().add(walk);
    data.getAnimations().add(run);
    AnimationStateData mixes(&data);
    EXPECT_EQ(mixes.getDefaultMix(), 0);
    mixes.setDefaultMix(0.25f);
    mixes.setMix("walk", "run", 0.4f);
    mixes.setMix("walk", "missing", 9); // refused
    EXPECT_FLOAT_EQ(mixes.getMix(walk, run), 0.4f);
    EXPECT_FLOAT_EQ(mixes.getMix(run, walk), 0.25f); // pairs are ordered
    mixes.setMix(walk, run, 0.1f);                    // replaces
    EXPECT_FLOAT_EQ(mixes.getMix(walk, run), 0.1f);
    EXPECT_EQ(data.findAnimation("run"), run);
    EXPECT_EQ(data.findAnimation("swim"), nullptr);
    EXPECT_FALSE(walk->hasTimeline(0));
}

} // namespace
} // namespace spine::test
