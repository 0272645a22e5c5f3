// The golden comparison's tolerance: per channel, with a small share of pixels allowed beyond.
#include <gtest/gtest.h>

#include "golden/ImageCompare.h"

namespace ox::test {
namespace {

RgbaImage flat(uint32_t w, uint32_t h, uint8_t value) {
    return RgbaImage{w, h, std::vector<uint8_t>(size_t{w} * h * 4, value)};
}

TEST(ImageCompare, CountsPixelsWithAnyChannelBeyondTheStep) {
    struct Case {
        const char *name;
        uint32_t changedPixels; // of 2000
        int channel;
        int step;
        uint64_t beyond;
        bool close;
    };
    const Case cases[] = {
        {"equal", 0, 0, 0, 0, true},
        {"within the step on red", 2000, 0, 3, 0, true},
        {"one past the step on alpha", 1, 3, 4, 1, true},
        {"two pixels in 2000 is one in a thousand", 2, 1, 4, 2, true},
        {"three pixels in 2000 is too many", 3, 2, 200, 3, false},
    };
    for (const Case &c : cases) {
        const RgbaImage golden = flat(50, 40, 100);
        RgbaImage frame = golden;
        for (uint32_t p = 0; p < c.changedPixels; ++p) frame.pixels[p * 4 + c.channel] = static_cast<uint8_t>(100 + c.step);
        const ImageDifference d = compareImages(frame, golden, 3);
        EXPECT_EQ(d.pixelsBeyond, c.beyond) << c.name;
        EXPECT_EQ(closeEnough(d), c.close) << c.name;
    }
}

TEST(ImageCompare, PicturesOfAnotherSizeNeverMatch) {
    // Same number of bytes, other shape.
    const ImageDifference d = compareImages(flat(20, 10, 7), flat(10, 20, 7), 3);
    EXPECT_FALSE(d.sameSize);
    EXPECT_FALSE(closeEnough(d));
}

} // namespace
} // namespace ox::test
