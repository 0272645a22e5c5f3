#include "platform/canvas/CanvasRenderingContext2D.h"
#include "platform/canvas/CanvasRenderingContext2DDelegate.h"
#include "platform/canvas/LoadedFonts.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

using ox::CanvasRenderingContext2DDelegate;
using TextAlign = ox::ICanvasRenderingContext2D::TextAlign;
using TextBaseline = ox::ICanvasRenderingContext2D::TextBaseline;

struct Box {
    int left{1 << 30}, top{1 << 30}, right{-1}, bottom{-1};
    bool empty() const { return right < left; }
};

// Coverage of the straight-alpha pixels that the delegate hands out.
Box coverage(const CanvasRenderingContext2DDelegate &d, int threshold = 0) {
    const ox::Data &data = d.getDataRef();
    Box b;
    const int w = d.getBitmapWidth();
    for (int y = 0; y < d.getBitmapHeight(); ++y) {
        for (int x = 0; x < w; ++x) {
            if (data.getBytes()[(size_t(y) * w + x) * 4 + 3] > threshold) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
        }
    }
    return b;
}

const unsigned char *pixel(const CanvasRenderingContext2DDelegate &d, int x, int y) {
    return d.getDataRef().getBytes() + (size_t(y) * d.getBitmapWidth() + x) * 4;
}

struct DelegateFixture : ::testing::Test {
    CanvasRenderingContext2DDelegate d;
    void SetUp() override {
        d.recreateBuffer(200, 80);
        d.updateFont("DejaVu Sans", 24, false, false, false, false);
        d.setFillStyle(255, 0, 0, 255);
    }
};

TEST_F(DelegateFixture, BitmapSizeTruncatesAndNeverGoesBelowOnePixel) {
    d.recreateBuffer(0.9F, 10.7F);
    EXPECT_EQ(d.getBitmapWidth(), 1);
    EXPECT_EQ(d.getBitmapHeight(), 10);
    EXPECT_EQ(d.getDataRef().getSize(), 40U);
    d.recreateBuffer(std::numeric_limits<float>::quiet_NaN(), -5);
    EXPECT_EQ(d.getDataRef().getSize(), 4U);
    d.recreateBuffer(1e6F, 1e6F); // too large: no bitmap, and drawing is harmless
    EXPECT_TRUE(d.getDataRef().isNull());
    d.recreateBuffer(40000, 1); // wider than the text backend draws: no bitmap either
    EXPECT_TRUE(d.getDataRef().isNull());
    EXPECT_EQ(d.getBitmapWidth(), 0);
    d.fillRect(0, 0, 10, 10);
    d.fillText("x", 1, 1, -1);
}

TEST_F(DelegateFixture, ReadBackIsStraightAlphaRgba) {
    d.recreateBuffer(2, 1);
    ox::text::storePremultiplied(d.getBitmap().getBytes(), 64, 0, 0, 128);
    const unsigned char *p = pixel(d, 0, 0);
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{127, 0, 0, 128}));
    p = pixel(d, 1, 0);
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{0, 0, 0, 0}));
}

TEST_F(DelegateFixture, FilledRectangleUsesTopLeftOrigin) {
    d.fillRect(10, 5, 20, 8);
    Box b = coverage(d);
    EXPECT_EQ(b.left, 10);
    EXPECT_EQ(b.top, 5);
    EXPECT_EQ(b.right, 29);
    EXPECT_EQ(b.bottom, 12);
    EXPECT_EQ(pixel(d, 15, 8)[0], 255);
}

TEST_F(DelegateFixture, ClearRectClearsAllOrNothing) {
    d.fillRect(0, 0, 200, 80);
    d.clearRect(10, 10, 0.5F, 5);
    EXPECT_EQ(pixel(d, 199, 79)[3], 255);
    d.clearRect(10, 10, 1, 1);
    EXPECT_TRUE(coverage(d).empty());
}

TEST_F(DelegateFixture, AlignmentMovesTextByItsMeasuredWidth) {
    const auto size = d.measureText("Hello");
    struct Case {
        TextAlign align;
        float expectedLeft;
    } cases[] = {{TextAlign::LEFT, 100}, {TextAlign::CENTER, 100 - size.width / 2}, {TextAlign::RIGHT, 100 - size.width}};
    for (const Case &c : cases) {
        d.clearRect(0, 0, 200, 80);
        d.setTextAlign(c.align);
        d.fillText("Hello", 100, 40, -1);
        Box b = coverage(d);
        ASSERT_FALSE(b.empty());
        EXPECT_GE(b.left, c.expectedLeft) << int(c.align);
        EXPECT_LE(b.left, c.expectedLeft + 4) << int(c.align);
        EXPECT_LE(b.right, c.expectedLeft + size.width) << int(c.align);
    }
}

TEST_F(DelegateFixture, BaselinePlacesTheTextBoxAroundY) {
    const auto size = d.measureText("H");
    const float y = 40;
    for (TextBaseline base : {TextBaseline::TOP, TextBaseline::MIDDLE, TextBaseline::BOTTOM, TextBaseline::ALPHABETIC}) {
        d.clearRect(0, 0, 200, 80);
        d.setTextBaseline(base);
        d.fillText("H", 10, y, -1);
        Box b = coverage(d, 127);
        ASSERT_FALSE(b.empty()) << int(base);
        switch (base) {
            case TextBaseline::TOP: // the box starts at y
                EXPECT_GE(b.top, y);
                EXPECT_LE(b.bottom, y + size.height);
                break;
            case TextBaseline::BOTTOM: // the box ends at y; H stands on the baseline above it
                EXPECT_LT(b.bottom, y - 2);
                EXPECT_GE(b.top, y - size.height);
                break;
            case TextBaseline::MIDDLE:
                EXPECT_GE(b.top, y - size.height / 2);
                EXPECT_LE(b.bottom, y + size.height / 2);
                break;
            case TextBaseline::ALPHABETIC: // H stands on y
                EXPECT_NEAR(b.bottom, y - 1, 1);
                break;
        }
    }
}

TEST_F(DelegateFixture, BeginPathStartsAFreshPath) {
    d.setLineWidth(2);
    d.setStrokeStyle(0, 0, 255, 255);
    d.beginPath();
    d.moveTo(10, 20);
    d.lineTo(190, 20);
    d.stroke();
    EXPECT_EQ(pixel(d, 100, 20)[2], 255);
    d.setStrokeStyle(0, 255, 0, 255);
    d.beginPath();
    d.moveTo(10, 60);
    d.lineTo(190, 60);
    d.stroke();
    EXPECT_EQ(pixel(d, 100, 60)[1], 255);
    const unsigned char *first = pixel(d, 100, 20);
    EXPECT_EQ(first[1], 0); // the earlier line was not stroked again in the new colour
    EXPECT_EQ(first[2], 255);
}

TEST_F(DelegateFixture, ShadowNeedsAColourAndAPositiveAmount) {
    d.setShadowBlur(4);
    EXPECT_EQ(d.getShadowBlur(), 2);
    d.setShadowBlur(0);
    d.setShadowOffsetX(30);
    EXPECT_FALSE(d.isShadowEnabled()); // no colour yet
    d.setShadowColor(0, 0, 255, 255);
    EXPECT_TRUE(d.isShadowEnabled());
    d.setShadowOffsetX(-3);
    EXPECT_FALSE(d.isShadowEnabled()); // negative offsets alone do not count

    d.setShadowOffsetX(0);
    d.setShadowOffsetY(30);
    d.setTextBaseline(TextBaseline::TOP);
    d.fillText("I", 10, 5, -1);
    Box b = coverage(d);
    // Text at the top plus its shadow 30 px lower (y grows downwards on the canvas).
    EXPECT_GE(b.bottom - b.top, 45);
    EXPECT_GT(pixel(d, (b.left + b.right) / 2, b.bottom - 3)[2], 200);
}

TEST_F(DelegateFixture, HugeShadowBlurIsBoundedByTheBitmap) {
    // A blur beyond the bitmap's longer side (200) draws as that side does, at once.
    d.setShadowColor(0, 0, 255, 255);
    d.setTextBaseline(TextBaseline::TOP);
    auto draw = [&](float blur) {
        d.clearRect(0, 0, 200, 80);
        d.setShadowBlur(blur);
        d.fillText("Wide", 10, 5, -1);
        const ox::Data &data = d.getDataRef();
        return std::vector<unsigned char>(data.getBytes(), data.getBytes() + data.getSize());
    };
    const std::vector<unsigned char> bounded = draw(400);
    for (float blur : {4e9F, 3e38F, std::numeric_limits<float>::infinity()}) {
        EXPECT_EQ(draw(blur), bounded) << blur;
    }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// The read-back copy cannot be had (the address space is capped just above what the process
// uses): the delegate hands out empty data instead of writing through a failed allocation.
// Run in a child: 0 when the read-back copy came back empty.
int readBackUnderCappedMemory() {
    CanvasRenderingContext2DDelegate big;
    // 128 MiB of pixels: above malloc's largest mmap threshold, so the copy always needs fresh
    // address space and cannot come from memory the heap already holds.
    big.recreateBuffer(8192, 4096);
    long pages = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    const rlim_t cap = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (8U << 20);
    const rlimit limit{cap, cap};
    if (pages == 0 || big.getBitmap().isNull() || setrlimit(RLIMIT_AS, &limit) != 0) return 2;
    return big.getDataRef().isNull() ? 0 : 3;
}

TEST(CanvasReadBack, FailsCleanlyWithoutMemoryForTheCopy) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(readBackUnderCappedMemory()), ::testing::ExitedWithCode(0), "");
}
#endif

TEST_F(DelegateFixture, StrokedTextUsesTheStrokeStyle) {
    d.setStrokeStyle(0, 255, 0, 255);
    d.setTextBaseline(TextBaseline::TOP);
    d.strokeText("O", 10, 10, -1);
    Box b = coverage(d, 200);
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(pixel(d, b.left, (b.top + b.bottom) / 2)[1], 255);
    EXPECT_EQ(pixel(d, (b.left + b.right) / 2, (b.top + b.bottom) / 2)[3], 0);
}

TEST_F(DelegateFixture, FontFallsBackToLoadedTableThenArial) {
    d.updateFont("NoSuchFamilyAnywhere", 12, true, false, false, false);
    EXPECT_EQ(d.getResolvedFamily(), "Arial");
    ox::getLoadedFontTable()["GameFont"] = "DejaVu Sans Mono";
    d.updateFont("GameFont", 12, false, false, false, false);
    EXPECT_EQ(d.getResolvedFamily(), "DejaVu Sans Mono");
    ox::getLoadedFontTable().erase("GameFont");
}

TEST_F(DelegateFixture, InvalidUtf8DrawsNothingButMeasuresRepaired) {
    const std::string bad = "ab\xff\xfe";
    d.fillText(bad, 10, 40, -1);
    EXPECT_TRUE(coverage(d).empty());
    EXPECT_GT(d.measureText(bad).width, 0);
}

TEST(CanvasContext, DrawsThroughTheRealDelegateAndDeliversPixels) {
    ox::CanvasRenderingContext2D ctx(64, 32);
    ctx.setFillStyle("#0000ff");
    ctx.fillRect(0, 0, 8, 8);
    std::vector<unsigned char> pixels;
    ctx.setCanvasBufferUpdatedCallback([&](const ox::Data &d) { pixels.assign(d.getBytes(), d.getBytes() + d.getSize()); });
    ctx.fetchData();
    ASSERT_EQ(pixels.size(), 64U * 32 * 4);
    EXPECT_EQ((std::vector<int>{pixels[0], pixels[1], pixels[2], pixels[3]}), (std::vector<int>{0, 0, 255, 255}));
    EXPECT_EQ(pixels[(8 * 64 + 8) * 4 + 3], 0);
}

} // namespace
