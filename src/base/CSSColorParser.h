#pragma once

#include <cstdint>
#include <string>
#include <vector>

// CSS colour strings: named colours, #rgb, #rrggbb, rgb(), rgba(), hsl(), hsla().
// Anything that cannot be parsed gives opaque black.
namespace CSSColorParser {

struct Color {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    float a = 1.0F;
    bool operator==(const Color &o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

Color parse(const std::string &cssStr);

float parseFloat(const std::string &str);
int64_t parseInt(const std::string &str, int base = 10);
// An integer 0-255, or a percentage of 255.
uint8_t parseCssInt(const std::string &str);
// A number or a percentage, clamped to 0-1.
float parseCssFloat(const std::string &str);
float cssHueToRgb(float m1, float m2, float h);
// Pieces between delimiters as std::getline gives them: no trailing empty piece.
std::vector<std::string> split(const std::string &s, char delim);

} // namespace CSSColorParser
