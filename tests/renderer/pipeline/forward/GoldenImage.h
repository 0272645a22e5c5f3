#pragma once
// Golden images of drawn frames: an RGBA8 read-back held against a PNG per channel within a
// tolerance, with a small share of pixels allowed beyond it (rasteriser differences on edges).
// OX_UPDATE_GOLDEN=1 in the test's environment rewrites the PNG instead.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/io/Image.h"

namespace ox::pipeline::test {

using Pixels = std::vector<uint8_t>; // RGBA8, rows top to bottom

inline constexpr int GOLDEN_CHANNEL_TOLERANCE = 3;
inline constexpr double GOLDEN_OUTLIER_SHARE = 0.001;

inline bool savePng(const Pixels &pixels, uint32_t width, uint32_t height, const std::string &path) {
    Image image;
    return image.initWithRawData(pixels.data(), static_cast<uint32_t>(pixels.size()), width, height, 8, false) &&
           image.saveImageToPNG(path, true);
}

// The image as RGB, or empty when it cannot be read or has another size.
inline std::vector<uint8_t> loadRgb(const std::string &path, uint32_t width, uint32_t height) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    Image image;
    if (bytes.empty() || !image.initWithImageData(bytes.data(), static_cast<uint32_t>(bytes.size()))) return {};
    if (image.getWidth() != static_cast<int32_t>(width) || image.getHeight() != static_cast<int32_t>(height)) return {};
    const size_t count = size_t{width} * height;
    const size_t channels = image.getDataLen() / count;
    if (channels < 3) return {};
    std::vector<uint8_t> rgb;
    rgb.reserve(count * 3);
    for (size_t i = 0; i < count; ++i) {
        rgb.insert(rgb.end(), image.getData() + i * channels, image.getData() + i * channels + 3);
    }
    return rgb;
}

// Pixels whose RGB differs from the reference (RGB, or RGBA when `referenceChannels` is 4) by more
// than the tolerance in some channel.
inline size_t countOutliers(const Pixels &pixels, const std::vector<uint8_t> &reference, size_t referenceChannels,
                            size_t count, int tolerance = GOLDEN_CHANNEL_TOLERANCE) {
    size_t outliers = 0;
    for (size_t i = 0; i < count; ++i) {
        for (size_t c = 0; c < 3; ++c) {
            if (std::abs(int{pixels[i * 4 + c]} - int{reference[i * referenceChannels + c]}) > tolerance) {
                ++outliers;
                break;
            }
        }
    }
    return outliers;
}

inline void expectGolden(const Pixels &pixels, uint32_t width, uint32_t height, const std::string &dir,
                         const std::string &name) {
    const std::string path = dir + "/" + name + ".png";
    const char *update = std::getenv("OX_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        ASSERT_TRUE(savePng(pixels, width, height, path)) << path;
        return;
    }
    const size_t count = size_t{width} * height;
    ASSERT_EQ(pixels.size(), count * 4);
    const std::vector<uint8_t> golden = loadRgb(path, width, height);
    ASSERT_EQ(golden.size(), count * 3) << "no golden image at " << path;
    const size_t outliers = countOutliers(pixels, golden, 3, count);
    EXPECT_LE(static_cast<double>(outliers), GOLDEN_OUTLIER_SHARE * static_cast<double>(count))
        << name << ": " << outliers << " pixels differ";
    if (::testing::Test::HasFailure()) savePng(pixels, width, height, ::testing::TempDir() + name + "-actual.png");
}

} // namespace ox::pipeline::test
