#include <gtest/gtest.h>

#include "base/CSSColorParser.h"

namespace {

using CSSColorParser::Color;

struct ColorCase {
    const char *css;
    Color expected;
};

template <size_t N>
void expectParsed(const ColorCase (&cases)[N]) {
    for (const ColorCase &c : cases) {
        const Color got = CSSColorParser::parse(c.css);
        EXPECT_EQ(got.r, c.expected.r) << c.css;
        EXPECT_EQ(got.g, c.expected.g) << c.css;
        EXPECT_EQ(got.b, c.expected.b) << c.css;
        EXPECT_FLOAT_EQ(got.a, c.expected.a) << c.css;
    }
}

TEST(CSSColorParser, ParsesNamesHexAndFunctions) {
    const ColorCase cases[] = {
        {"Light Blue", {173, 216, 230, 1.0F}},
        {"transparent", {0, 0, 0, 0.0F}},
        {"yellowgreen", {154, 205, 50, 1.0F}},
        {"gray", {128, 128, 128, 1.0F}},
        {"nosuchcolor", {0, 0, 0, 1.0F}},
        {"#f80", {255, 136, 0, 1.0F}},
        {"#FF8800", {255, 136, 0, 1.0F}},
        {"#ff88", {0, 0, 0, 1.0F}},
        {"#12g", {0, 17, 34, 1.0F}},
        {"rgba(255,0,0,50%)", {255, 0, 0, 0.5F}},
        {"rgb(300,-5,1.9)", {255, 0, 1, 1.0F}},
        {"rgb(50%,0,0)", {128, 0, 0, 1.0F}},
        {"rgb(1,2,3,)", {1, 2, 3, 1.0F}},
        {"rgb(1,2)", {0, 0, 0, 1.0F}},
        {"rgba(1,2,3)", {0, 0, 0, 1.0F}},
        {"rgb(1,2,3) ", {1, 2, 3, 1.0F}},
        {"rgb(1,2,3)x", {0, 0, 0, 1.0F}},
        {"hsl(0,100%,50%)", {255, 0, 0, 1.0F}},
        {"hsl(120,100%,50%)", {0, 255, 0, 1.0F}},
        {"hsl(480,100%,50%)", {0, 255, 0, 1.0F}},
        {"hsla(240,100%,50%,2)", {0, 0, 255, 1.0F}},
        {"cmyk(1,2,3)", {0, 0, 0, 1.0F}},
        {"", {0, 0, 0, 1.0F}},
    };
    expectParsed(cases);
}

TEST(CSSColorParser, NonFiniteAndHugeComponentsAreBounded) {
    // Every hue that is no finite number, or too large to have a fraction, reads as 0.
    const ColorCase cases[] = {
        {"hsl(Infinity,50%,50%)", {191, 64, 64, 1.0F}},
        {"hsl(-Infinity,50%,50%)", {191, 64, 64, 1.0F}},
        {"hsl(1e30,50%,50%)", {191, 64, 64, 1.0F}},
        {"hsl(-1e30,50%,50%)", {191, 64, 64, 1.0F}},
        {"hsl(NaN,50%,50%)", {191, 64, 64, 1.0F}},
        {"hsl(-240,100%,50%)", {0, 255, 0, 1.0F}},
        {"hsl(120,1e40%,50%)", {0, 255, 0, 1.0F}},
        {"hsla(0,nan,nan,inf)", {0, 0, 0, 1.0F}},
        {"hsla(0,100%,50%,nan)", {255, 0, 0, 0.0F}},
        {"rgba(nan,infinity,-infinity,nan)", {0, 0, 0, 0.0F}},
        {"rgba(1,2,3,-inf)", {1, 2, 3, 0.0F}},
        {"rgb(nan%,inf%,-inf%)", {0, 255, 0, 1.0F}},
        {"rgb(1e40%,-1e40%,99999999999999999999)", {255, 0, 255, 1.0F}},
    };
    expectParsed(cases);
}

TEST(CSSColorParser, SplitKeepsInnerEmptyPiecesOnly) {
    EXPECT_EQ(CSSColorParser::split("a,,b,", ','), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_TRUE(CSSColorParser::split("", ',').empty());
}

} // namespace
