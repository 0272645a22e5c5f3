#pragma once

// Compares a captured frame with its golden picture channel by channel.

#include <cstdint>
#include <string>
#include <vector>

namespace ox::test {

struct RgbaImage {
    uint32_t width{0};
    uint32_t height{0};
    std::vector<uint8_t> pixels; // width * height * 4, rows top first
};

// Reads a PNG of any colour type as 8-bit RGBA; false (and *error) when it cannot.
bool readPng(const std::string &path, RgbaImage *image, std::string *error);

struct ImageDifference {
    bool sameSize{false};
    uint64_t pixels{0};       // pixels compared
    uint64_t pixelsBeyond{0}; // pixels with a channel further apart than the allowed step
    int largestStep{0};
};

// Pixels of a and b that differ in any channel by more than maxStep (out of 255).
ImageDifference compareImages(const RgbaImage &a, const RgbaImage &b, int maxStep);

// The golden rule: same size, and at most one pixel in a thousand beyond the step.
inline bool closeEnough(const ImageDifference &d) { return d.sameSize && d.pixelsBeyond * 1000 <= d.pixels; }

} // namespace ox::test
