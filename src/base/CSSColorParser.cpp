#include "base/CSSColorParser.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "base/Utils.h"

namespace CSSColorParser {

namespace {

struct NamedColor {
    const char *name;
    uint8_t r;
    uint8_t g;
    uint8_t b;
    float a;
};

const std::vector<NamedColor> NAMED_COLORS = {
    {"transparent", 0, 0, 0, 0.0F},
    {"aliceblue", 240, 248, 255, 1.0F},
    {"antiquewhite", 250, 235, 215, 1.0F},
    {"aqua", 0, 255, 255, 1.0F},
    {"aquamarine", 127, 255, 212, 1.0F},
    {"azure", 240, 255, 255, 1.0F},
    {"beige", 245, 245, 220, 1.0F},
    {"bisque", 255, 228, 196, 1.0F},
    {"black", 0, 0, 0, 1.0F},
    {"blanchedalmond", 255, 235, 205, 1.0F},
    {"blue", 0, 0, 255, 1.0F},
    {"blueviolet", 138, 43, 226, 1.0F},
    {"brown", 165, 42, 42, 1.0F},
    {"burlywood", 222, 184, 135, 1.0F},
    {"cadetblue", 95, 158, 160, 1.0F},
    {"chartreuse", 127, 255, 0, 1.0F},
    {"chocolate", 210, 105, 30, 1.0F},
    {"coral", 255, 127, 80, 1.0F},
    {"cornflowerblue", 100, 149, 237, 1.0F},
    {"cornsilk", 255, 248, 220, 1.0F},
    {"crimson", 220, 20, 60, 1.0F},
    {"cyan", 0, 255, 255, 1.0F},
    {"darkblue", 0, 0, 139, 1.0F},
    {"darkcyan", 0, 139, 139, 1.0F},
    {"darkgoldenrod", 184, 134, 11, 1.0F},
    {"darkgray", 169, 169, 169, 1.0F},
    {"darkgreen", 0, 100, 0, 1.0F},
    {"darkgrey", 169, 169, 169, 1.0F},
    {"darkkhaki", 189, 183, 107, 1.0F},
    {"darkmagenta", 139, 0, 139, 1.0F},
    {"darkolivegreen", 85, 107, 47, 1.0F},
    {"darkorange", 255, 140, 0, 1.0F},
    {"darkorchid", 153, 50, 204, 1.0F},
    {"darkred", 139, 0, 0, 1.0F},
    {"darksalmon", 233, 150, 122, 1.0F},
    {"darkseagreen", 143, 188, 143, 1.0F},
    {"darkslateblue", 72, 61, 139, 1.0F},
    {"darkslategray", 47, 79, 79, 1.0F},
    {"darkslategrey", 47, 79, 79, 1.0F},
    {"darkturquoise", 0, 206, 209, 1.0F},
    {"darkviolet", 148, 0, 211, 1.0F},
    {"deeppink", 255, 20, 147, 1.0F},
    {"deepskyblue", 0, 191, 255, 1.0F},
    {"dimgray", 105, 105, 105, 1.0F},
    {"dimgrey", 105, 105, 105, 1.0F},
    {"dodgerblue", 30, 144, 255, 1.0F},
    {"firebrick", 178, 34, 34, 1.0F},
    {"floralwhite", 255, 250, 240, 1.0F},
    {"forestgreen", 34, 139, 34, 1.0F},
    {"fuchsia", 255, 0, 255, 1.0F},
    {"gainsboro", 220, 220, 220, 1.0F},
    {"ghostwhite", 248, 248, 255, 1.0F},
    {"gold", 255, 215, 0, 1.0F},
    {"goldenrod", 218, 165, 32, 1.0F},
    {"gray", 128, 128, 128, 1.0F},
    {"green", 0, 128, 0, 1.0F},
    {"greenyellow", 173, 255, 47, 1.0F},
    {"grey", 128, 128, 128, 1.0F},
    {"honeydew", 240, 255, 240, 1.0F},
    {"hotpink", 255, 105, 180, 1.0F},
    {"indianred", 205, 92, 92, 1.0F},
    {"indigo", 75, 0, 130, 1.0F},
    {"ivory", 255, 255, 240, 1.0F},
    {"khaki", 240, 230, 140, 1.0F},
    {"lavender", 230, 230, 250, 1.0F},
    {"lavenderblush", 255, 240, 245, 1.0F},
    {"lawngreen", 124, 252, 0, 1.0F},
    {"lemonchiffon", 255, 250, 205, 1.0F},
    {"lightblue", 173, 216, 230, 1.0F},
    {"lightcoral", 240, 128, 128, 1.0F},
    {"lightcyan", 224, 255, 255, 1.0F},
    {"lightgoldenrodyellow", 250, 250, 210, 1.0F},
    {"lightgray", 211, 211, 211, 1.0F},
    {"lightgreen", 144, 238, 144, 1.0F},
    {"lightgrey", 211, 211, 211, 1.0F},
    {"lightpink", 255, 182, 193, 1.0F},
    {"lightsalmon", 255, 160, 122, 1.0F},
    {"lightseagreen", 32, 178, 170, 1.0F},
    {"lightskyblue", 135, 206, 250, 1.0F},
    {"lightslategray", 119, 136, 153, 1.0F},
    {"lightslategrey", 119, 136, 153, 1.0F},
    {"lightsteelblue", 176, 196, 222, 1.0F},
    {"lightyellow", 255, 255, 224, 1.0F},
    {"lime", 0, 255, 0, 1.0F},
    {"limegreen", 50, 205, 50, 1.0F},
    {"linen", 250, 240, 230, 1.0F},
    {"magenta", 255, 0, 255, 1.0F},
    {"maroon", 128, 0, 0, 1.0F},
    {"mediumaquamarine", 102, 205, 170, 1.0F},
    {"mediumblue", 0, 0, 205, 1.0F},
    {"mediumorchid", 186, 85, 211, 1.0F},
    {"mediumpurple", 147, 112, 219, 1.0F},
    {"mediumseagreen", 60, 179, 113, 1.0F},
    {"mediumslateblue", 123, 104, 238, 1.0F},
    {"mediumspringgreen", 0, 250, 154, 1.0F},
    {"mediumturquoise", 72, 209, 204, 1.0F},
    {"mediumvioletred", 199, 21, 133, 1.0F},
    {"midnightblue", 25, 25, 112, 1.0F},
    {"mintcream", 245, 255, 250, 1.0F},
    {"mistyrose", 255, 228, 225, 1.0F},
    {"moccasin", 255, 228, 181, 1.0F},
    {"navajowhite", 255, 222, 173, 1.0F},
    {"navy", 0, 0, 128, 1.0F},
    {"oldlace", 253, 245, 230, 1.0F},
    {"olive", 128, 128, 0, 1.0F},
    {"olivedrab", 107, 142, 35, 1.0F},
    {"orange", 255, 165, 0, 1.0F},
    {"orangered", 255, 69, 0, 1.0F},
    {"orchid", 218, 112, 214, 1.0F},
    {"palegoldenrod", 238, 232, 170, 1.0F},
    {"palegreen", 152, 251, 152, 1.0F},
    {"paleturquoise", 175, 238, 238, 1.0F},
    {"palevioletred", 219, 112, 147, 1.0F},
    {"papayawhip", 255, 239, 213, 1.0F},
    {"peachpuff", 255, 218, 185, 1.0F},
    {"peru", 205, 133, 63, 1.0F},
    {"pink", 255, 192, 203, 1.0F},
    {"plum", 221, 160, 221, 1.0F},
    {"powderblue", 176, 224, 230, 1.0F},
    {"purple", 128, 0, 128, 1.0F},
    {"red", 255, 0, 0, 1.0F},
    {"rosybrown", 188, 143, 143, 1.0F},
    {"royalblue", 65, 105, 225, 1.0F},
    {"saddlebrown", 139, 69, 19, 1.0F},
    {"salmon", 250, 128, 114, 1.0F},
    {"sandybrown", 244, 164, 96, 1.0F},
    {"seagreen", 46, 139, 87, 1.0F},
    {"seashell", 255, 245, 238, 1.0F},
    {"sienna", 160, 82, 45, 1.0F},
    {"silver", 192, 192, 192, 1.0F},
    {"skyblue", 135, 206, 235, 1.0F},
    {"slateblue", 106, 90, 205, 1.0F},
    {"slategray", 112, 128, 144, 1.0F},
    {"slategrey", 112, 128, 144, 1.0F},
    {"snow", 255, 250, 250, 1.0F},
    {"springgreen", 0, 255, 127, 1.0F},
    {"steelblue", 70, 130, 180, 1.0F},
    {"tan", 210, 180, 140, 1.0F},
    {"teal", 0, 128, 128, 1.0F},
    {"thistle", 216, 191, 216, 1.0F},
    {"tomato", 255, 99, 71, 1.0F},
    {"turquoise", 64, 224, 208, 1.0F},
    {"violet", 238, 130, 238, 1.0F},
    {"wheat", 245, 222, 179, 1.0F},
    {"white", 255, 255, 255, 1.0F},
    {"whitesmoke", 245, 245, 245, 1.0F},
    {"yellow", 255, 255, 0, 1.0F},
    {"yellowgreen", 154, 205, 50, 1.0F},
};

constexpr Color BLACK{0, 0, 0, 1.0F};

// NaN gives 0; infinities clamp like any other out-of-range value.
uint8_t clampByte(double v) {
    if (std::isnan(v)) return 0;
    const double rounded = std::round(v); // halves away from zero
    return static_cast<uint8_t>(std::clamp(rounded, 0.0, 255.0));
}

float clampUnit(float v) { return std::isnan(v) ? 0.0F : std::clamp(v, 0.0F, 1.0F); }

// A hue in turns reduced to [0, 1); a hue that is no finite number is 0.
float hueTurns(float degrees) {
    if (!std::isfinite(degrees)) return 0.0F;
    float h = std::fmod(degrees / 360.0F, 1.0F);
    if (h < 0.0F) h += 1.0F;
    return h >= 1.0F ? 0.0F : h;
}

bool endsWithPercent(const std::string &s) { return !s.empty() && s.back() == '%'; }

Color parseHex(const std::string &str) {
    const int64_t v = parseInt(str.substr(1), 16);
    if (str.length() == 4) {
        if (v < 0 || v > 0xFFF) {
            return BLACK;
        }
        return {static_cast<uint8_t>(((v & 0xF00) >> 4) | ((v & 0xF00) >> 8)),
                static_cast<uint8_t>((v & 0xF0) | ((v & 0xF0) >> 4)), static_cast<uint8_t>((v & 0xF) | ((v & 0xF) << 4)),
                1.0F};
    }
    if (str.length() == 7) {
        if (v < 0 || v > 0xFFFFFF) {
            return BLACK;
        }
        return {static_cast<uint8_t>((v & 0xFF0000) >> 16), static_cast<uint8_t>((v & 0xFF00) >> 8),
                static_cast<uint8_t>(v & 0xFF), 1.0F};
    }
    return BLACK;
}

Color parseFunction(const std::string &str) {
    const size_t op = str.find('(');
    const size_t ep = str.find(')');
    if (op == std::string::npos || ep + 1 != str.length()) {
        return BLACK;
    }
    const std::string fname = str.substr(0, op);
    const std::vector<std::string> params = split(str.substr(op + 1, ep - (op + 1)), ',');
    if (fname == "rgba" || fname == "rgb") {
        const size_t want = fname == "rgba" ? 4 : 3;
        if (params.size() != want) {
            return BLACK;
        }
        const float alpha = want == 4 ? parseCssFloat(params[3]) : 1.0F;
        return {parseCssInt(params[0]), parseCssInt(params[1]), parseCssInt(params[2]), alpha};
    }
    if (fname == "hsla" || fname == "hsl") {
        const size_t want = fname == "hsla" ? 4 : 3;
        if (params.size() != want) {
            return BLACK;
        }
        const float alpha = want == 4 ? clampUnit(parseCssFloat(params[3])) : 1.0F;
        const float h = hueTurns(parseFloat(params[0]));
        const float s = parseCssFloat(params[1]);
        const float l = parseCssFloat(params[2]);
        const float m2 = l <= 0.5F ? l * (s + 1.0F) : l + s - l * s;
        const float m1 = l * 2.0F - m2;
        return {clampByte(cssHueToRgb(m1, m2, h + 1.0F / 3.0F) * 255.0F), clampByte(cssHueToRgb(m1, m2, h) * 255.0F),
                clampByte(cssHueToRgb(m1, m2, h - 1.0F / 3.0F) * 255.0F), alpha};
    }
    return BLACK;
}

} // namespace

float parseFloat(const std::string &str) { return ox::utils::strtofC(str.c_str()); }

int64_t parseInt(const std::string &str, int base) { return std::strtoll(str.c_str(), nullptr, base); }

uint8_t parseCssInt(const std::string &str) {
    if (endsWithPercent(str)) {
        return clampByte(parseFloat(str) / 100.0F * 255.0F);
    }
    return static_cast<uint8_t>(std::clamp<int64_t>(parseInt(str), 0, 255));
}

float parseCssFloat(const std::string &str) {
    if (endsWithPercent(str)) {
        return clampUnit(parseFloat(str) / 100.0F);
    }
    return clampUnit(parseFloat(str));
}

float cssHueToRgb(float m1, float m2, float h) {
    if (h < 0.0F) {
        h += 1.0F;
    } else if (h > 1.0F) {
        h -= 1.0F;
    }
    if (h * 6.0F < 1.0F) {
        return m1 + (m2 - m1) * h * 6.0F;
    }
    if (h * 2.0F < 1.0F) {
        return m2;
    }
    if (h * 3.0F < 2.0F) {
        return m1 + (m2 - m1) * (2.0F / 3.0F - h) * 6.0F;
    }
    return m1;
}

std::vector<std::string> split(const std::string &s, char delim) {
    std::vector<std::string> elems;
    std::stringstream ss(s);
    std::string item;
    while (std::getline(ss, item, delim)) {
        elems.push_back(item);
    }
    return elems;
}

Color parse(const std::string &cssStr) {
    std::string str;
    str.reserve(cssStr.size());
    for (const char c : cssStr) {
        if (c != ' ') {
            str += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    for (const auto &named : NAMED_COLORS) {
        if (str == named.name) {
            return {named.r, named.g, named.b, named.a};
        }
    }
    if (!str.empty() && str[0] == '#') {
        return parseHex(str);
    }
    return parseFunction(str);
}

} // namespace CSSColorParser
