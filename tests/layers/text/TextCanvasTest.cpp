#include "layers/text/TextCanvas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/LoadedLibraries.h"

namespace {

using ox::text::Color;
using ox::text::TextCanvas;

struct Box {
    int left{1 << 30}, top{1 << 30}, right{-1}, bottom{-1}; // inclusive; empty when right < left
    bool empty() const { return right < left; }
};

// A canvas over its own pixels, read back as straight RGBA.
struct Bitmap {
    int w, h;
    std::vector<unsigned char> pixels;
    TextCanvas canvas;
    Bitmap(int width, int height) : w(width), h(height), pixels(size_t(width) * height * 4, 0) {
        EXPECT_TRUE(canvas.attach(pixels.data(), w, h));
    }
    std::vector<unsigned char> rgba() {
        std::vector<unsigned char> out(pixels.size());
        ox::text::readStraightRGBA(pixels.data(), out.data(), size_t(w) * h);
        return out;
    }
    // Bounding box of pixels whose alpha is above `threshold`, within columns [x0, x1).
    Box coverage(int threshold = 0, int x0 = 0, int x1 = -1) {
        if (x1 < 0) x1 = w;
        auto px = rgba();
        Box b;
        for (int y = 0; y < h; ++y) {
            for (int x = x0; x < x1; ++x) {
                if (px[(size_t(y) * w + x) * 4 + 3] > threshold) {
                    b.left = std::min(b.left, x);
                    b.right = std::max(b.right, x);
                    b.top = std::min(b.top, y);
                    b.bottom = std::max(b.bottom, y);
                }
            }
        }
        return b;
    }
};

const Color kRed{1, 0, 0, 1};

// Cairo and Pango come with the first canvas, not with the program.
TEST(TextCanvas, TheFirstCanvasLoadsTheTextLibraries) {
    EXPECT_FALSE(ox::test::isLibraryLoaded("libpango"));
    EXPECT_FALSE(ox::test::isLibraryLoaded("libcairo"));
    TextCanvas canvas;
    std::vector<unsigned char> pixels(16 * 16 * 4);
    EXPECT_TRUE(canvas.attach(pixels.data(), 16, 16));
    EXPECT_TRUE(ox::test::isLibraryLoaded("libpango"));
    EXPECT_TRUE(ox::test::isLibraryLoaded("libcairo"));
}

TEST(TextCanvas, StraightAlphaReadBack) {
    struct Case {
        uint8_t in[4];
        uint8_t out[4];
    } cases[] = {
        {{64, 0, 0, 128}, {127, 0, 0, 128}},
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
        {{10, 20, 30, 0}, {10, 20, 30, 0}}, // transparent pixels keep their values
        {{255, 128, 1, 255}, {255, 128, 1, 255}},
        {{200, 1, 0, 100}, {255, 2, 0, 100}}, // over-range channels clamp to 255
    };
    for (const Case &c : cases) {
        unsigned char px[4];
        unsigned char out[4];
        ox::text::storePremultiplied(px, c.in[0], c.in[1], c.in[2], c.in[3]);
        ox::text::readStraightRGBA(px, out, 1);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], c.out[i]) << int(c.in[0]) << "," << int(c.in[3]) << " ch " << i;
    }
}

TEST(TextCanvas, FilledRectangleCoversExactlyItsBox) {
    Bitmap bmp(20, 12);
    bmp.canvas.fillRect(2, 3, 5, 4, {1, 0, 0, 0.5F});
    Box b = bmp.coverage();
    EXPECT_EQ(b.left, 2);
    EXPECT_EQ(b.top, 3);
    EXPECT_EQ(b.right, 6);
    EXPECT_EQ(b.bottom, 6);
    auto px = bmp.rgba();
    const unsigned char *inside = &px[(size_t(4) * 20 + 4) * 4];
    EXPECT_EQ(inside[0], 255); // straight red comes back at half alpha
    EXPECT_NEAR(inside[3], 128, 1);
}

TEST(TextCanvas, MeasuredWidthGrowsWithTextAndSize) {
    TextCanvas canvas; // measuring needs no bitmap
    canvas.setFont("DejaVu Sans", 20, false, false);
    EXPECT_EQ(canvas.measure("").width, 0);
    float previous = 0;
    for (const char *text : {"i", "ii", "iiW", "iiWW", "iiWW mm"}) {
        const float w = canvas.measure(text).width;
        EXPECT_GT(w, previous) << text;
        previous = w;
    }
    const auto small = canvas.measure("Hello");
    canvas.setFont("DejaVu Sans", 40, false, false);
    const auto large = canvas.measure("Hello");
    EXPECT_NEAR(large.width, 2 * small.width, 2);
    EXPECT_GT(large.height, small.height);
    EXPECT_GT(canvas.descent(), 0);
    EXPECT_LT(canvas.descent(), large.height / 2);
    canvas.setFont("DejaVu Sans", 40, true, false);
    EXPECT_GT(canvas.measure("Hello").width, large.width); // bold is wider
}

// Pango measures in ints of 1/1024 px: text more than two million pixels wide or high measures
// what its parts measure instead of wrapping around to 0.
TEST(TextCanvas, LongTextMeasuresWhatItsPartsMeasure) {
    struct Case {
        const char *name;
        std::string unit;
        double fontSize;
        size_t repeat;     // of the unit in the measured text
        size_t reference;  // repeats of the unit in a text short enough for one layout
        bool stacked;      // lines: the height grows, not the width
    } cases[] = {
        {"300,000 characters", "x", 12, 300000, 1000, false},
        {"two-byte characters", "\xC3\xA9", 100, 60000, 1000, false},
        {"huge font", "W", 4096, 3000, 16, false},
        {"30,000 lines", "x\n", 100, 30000, 1000, true},
    };
    for (const Case &c : cases) {
        TextCanvas canvas;
        canvas.setFont("DejaVu Sans", c.fontSize, false, false);
        std::string text;
        std::string reference;
        for (size_t i = 0; i < c.repeat; ++i) text += c.unit;
        for (size_t i = 0; i < c.reference; ++i) reference += c.unit;
        const auto part = canvas.measure(reference);
        const auto line = canvas.measure(c.unit);
        const auto whole = canvas.measure(text);
        const double scale = double(c.repeat) / double(c.reference);
        if (c.stacked) {
            EXPECT_EQ(whole.width, line.width) << c.name;
            EXPECT_NEAR(whole.height, part.height * scale, part.height * scale * 0.005) << c.name;
        } else {
            EXPECT_NEAR(whole.width, part.width * scale, part.width * scale * 0.005) << c.name;
            EXPECT_EQ(whole.height, line.height) << c.name;
        }
    }
}

TEST(TextCanvas, TextCoverageStaysInsideMeasuredBox) {
    Bitmap bmp(200, 60);
    bmp.canvas.setFont("DejaVu Sans", 24, false, false);
    const auto size = bmp.canvas.measure("Hgj");
    bmp.canvas.drawText("Hgj", 30, 10, ox::text::TextMode::Fill, kRed, 1, nullptr);
    Box b = bmp.coverage();
    ASSERT_FALSE(b.empty());
    EXPECT_GE(b.left, 30);
    EXPECT_GE(b.top, 10);
    EXPECT_LE(b.right, 30 + int(size.width));
    EXPECT_LE(b.bottom, 10 + int(size.height));
    EXPECT_GT(b.right - b.left, size.width / 2);
}

TEST(TextCanvas, StrokedTextAndLinesDrawWhereExpected) {
    Bitmap bmp(120, 40);
    bmp.canvas.strokePath({{true, 5, 30}, {false, 100, 30}}, kRed, 2);
    Box line = bmp.coverage(200);
    EXPECT_EQ(line.top, 29);
    EXPECT_EQ(line.bottom, 30);
    EXPECT_EQ(line.left, 5);
    EXPECT_EQ(line.right, 99);

    Bitmap text(120, 40);
    text.canvas.setFont("DejaVu Sans", 24, false, false);
    text.canvas.drawText("O", 10, 2, ox::text::TextMode::Stroke, kRed, 1, nullptr);
    Box o = text.coverage();
    ASSERT_FALSE(o.empty());
    // A stroked O is hollow: its centre stays clear.
    auto px = text.rgba();
    const int cx = (o.left + o.right) / 2;
    const int cy = (o.top + o.bottom) / 2;
    EXPECT_EQ(px[(size_t(cy) * 120 + cx) * 4 + 3], 0);
}

TEST(TextCanvas, ShadowFallsAtItsOffset) {
    ox::text::Shadow shadow{{0, 0, 1, 1}, 0, 40, 0};
    Bitmap plain(160, 40);
    Bitmap shaded(160, 40);
    for (Bitmap *b : {&plain, &shaded}) b->canvas.setFont("DejaVu Sans", 20, false, false);
    plain.canvas.drawText("II", 5, 5, ox::text::TextMode::Fill, kRed, 1, nullptr);
    shaded.canvas.drawText("II", 5, 5, ox::text::TextMode::Fill, kRed, 1, &shadow);
    Box text = plain.coverage();
    ASSERT_FALSE(text.empty());
    ASSERT_LT(text.right, 45);
    EXPECT_TRUE(plain.coverage(0, 45).empty());
    Box moved = shaded.coverage(0, 45);
    ASSERT_FALSE(moved.empty());
    EXPECT_EQ(moved.left, text.left + 40);
    auto px = shaded.rgba();
    const unsigned char *p = &px[(size_t(moved.top + 2) * 160 + moved.left + 1) * 4];
    EXPECT_GT(p[2], 200); // the shadow is blue
    EXPECT_EQ(p[0], 0);

    Bitmap blurred(160, 40);
    shadow.blur = 3;
    blurred.canvas.setFont("DejaVu Sans", 20, false, false);
    blurred.canvas.drawText("II", 5, 5, ox::text::TextMode::Fill, kRed, 1, &shadow);
    Box soft = blurred.coverage(0, 45);
    EXPECT_LT(soft.left, moved.left); // blur spreads the shadow
}

TEST(TextCanvas, RefusesMemoryItCannotDrawInto) {
    TextCanvas canvas;
    unsigned char px[4];
    EXPECT_FALSE(canvas.attach(nullptr, 1, 1));
    EXPECT_FALSE(canvas.attach(px, 0, 1));
    EXPECT_FALSE(canvas.isAttached());
    canvas.fillRect(0, 0, 1, 1, kRed); // no bitmap: nothing happens
    EXPECT_TRUE(canvas.attach(px, 1, 1));
}

} // namespace
