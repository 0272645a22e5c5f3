#include "golden/ShowcaseElements.h"

#include <cstdlib>

namespace ox::test {

// Areas cover the element over every captured frame and held pose (the pendulum swings, the
// skeleton breathes); colours are those the showcase draws them with.
const std::vector<ShowcaseElement> SHOWCASE_ELEMENTS = {
    {"the pendulum's line", 440, 22, 545, 50, 0xd0, 0xd0, 0xd0, 24, 60},
    {"the pendulum's bob", 440, 35, 560, 80, 0xe8, 0x4a, 0x5f, 24, 200},
    {"the pendulum's pivot", 455, 5, 500, 24, 0x4a, 0x4a, 0x4a, 12, 200},
    {"the Spine eyes' whites", 60, 180, 125, 215, 0xff, 0xff, 0xff, 16, 90},
    {"the Spine eyes' pupils", 60, 180, 125, 215, 0x22, 0x22, 0x22, 16, 35},
    {"the label's first word", 10, 10, 185, 48, 0xff, 0xff, 0xff, 24, 900},
    {"the label's second word", 10, 46, 130, 75, 0xff, 0xd2, 0x3f, 24, 200},
};

bool hasColourOf(const ShowcaseElement &element, const uint8_t *p) {
    return std::abs(int{p[0]} - element.red) <= element.tolerance && std::abs(int{p[1]} - element.green) <= element.tolerance &&
           std::abs(int{p[2]} - element.blue) <= element.tolerance;
}

std::vector<std::string> missingElements(const RgbaImage &captured, const RgbaImage &golden) {
    std::vector<std::string> missing;
    if (captured.width != golden.width || captured.height != golden.height ||
        captured.pixels.size() != golden.pixels.size() || golden.pixels.size() != size_t{golden.width} * golden.height * 4) {
        return {"the pictures differ in size"};
    }
    for (const ShowcaseElement &e : SHOWCASE_ELEMENTS) {
        if (e.right > golden.width || e.bottom > golden.height) {
            missing.push_back(std::string(e.name) + ": its area lies outside the picture");
            continue;
        }
        uint32_t shown = 0;
        uint32_t kept = 0;
        for (uint32_t y = e.top; y < e.bottom; ++y) {
            for (uint32_t x = e.left; x < e.right; ++x) {
                const size_t at = (size_t{y} * golden.width + x) * 4;
                if (!hasColourOf(e, &golden.pixels[at])) continue;
                ++shown;
                kept += hasColourOf(e, &captured.pixels[at]);
            }
        }
        if (shown < e.minPixels) {
            missing.push_back(std::string(e.name) + ": the golden shows only " + std::to_string(shown) + " of its pixels");
        } else if (kept * 10 < shown * 9) {
            missing.push_back(std::string(e.name) + ": " + std::to_string(kept) + " of its " + std::to_string(shown) +
                              " pixels are there");
        }
    }
    return missing;
}

} // namespace ox::test
