#include "base/Utils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>

#include "support/CaptureStdout.h"

namespace ox {
namespace {

TEST(Utils, AtofKeepsSevenFractionDigits) {
    struct Case {
        const char *text;
        double expected;
    };
    const Case cases[] = {
        {"3.14159265358979", 3.1415926},
        {"12.123456789", 12.1234567},
        {"-0.99999999", -0.9999999},
        {"1e3", 1000.0},
        {"2.5", 2.5},
        {"  7.25xyz", 7.25},
        {"abc", 0.0},
        {"", 0.0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(utils::atof(c.text), c.expected) << c.text;
    }
    EXPECT_EQ(utils::atof(nullptr), 0.0);
}

TEST(Utils, AtofCutsLongTextSafely) {
    // A point past the cut position leaves the text as copied (255 characters at most).
    const std::string longDigits = std::string(250, '1') + ".987654321";
    EXPECT_EQ(utils::atof(longDigits.c_str()), std::strtod((std::string(250, '1') + ".98765").c_str(), nullptr));
    const std::string early = "1." + std::string(400, '5');
    EXPECT_EQ(utils::atof(early.c_str()), 1.5555555);
}

TEST(Utils, NextPowerOfTwo) {
    struct Case {
        uint32_t in;
        uint32_t out;
    };
    const Case cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {5, 8}, {1024, 1024}, {1025, 2048},
                          {0x80000000U, 0x80000000U}, {0x80000001U, 0}, {0xFFFFFFFFU, 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(utils::nextPOT(c.in), c.out) << c.in;
    }
}

__attribute__((noinline)) std::string traceFromHere(uint32_t skip, uint32_t maxDepth) {
    std::string trace = utils::getStacktrace(skip, maxDepth);
    asm volatile("" ::: "memory");  // keeps this frame out of tail-call elimination
    return trace;
}

TEST(Utils, StacktraceText) {
    EXPECT_EQ(utils::getStacktrace(0, 0), "");

    // A frame is the loader's symbol name, or "0x" and the address when the loader has none, then
    // the module it lies in: never a source location.
    const std::string trace = traceFromHere(0, 3);
    const auto lines = test::splitLines(trace);
    ASSERT_EQ(lines.size(), 3U) << trace;
    const std::regex frame(R"( \d# (0x[0-9A-F]{16}|\S.*) in \S+)");
    for (const std::string &line : lines) {
        EXPECT_TRUE(std::regex_match(line, frame)) << line;
        EXPECT_FALSE(std::regex_search(line, std::regex(R"( at \S+:\d+$)"))) << line;
    }
    EXPECT_EQ(lines[0].rfind(" 0# ", 0), 0U);
    EXPECT_EQ(trace.back(), '\n');

    // The whole stack reaches the C library's start, which the loader names.
    const std::string whole = traceFromHere(0, UINT32_MAX);
    EXPECT_NE(whole.find("__libc_start_main in "), std::string::npos) << whole;

    // Skipping frames drops them from the top.
    const auto skipped = test::splitLines(traceFromHere(1, 2));
    ASSERT_EQ(skipped.size(), 2U);
    EXPECT_EQ(skipped[0].substr(4), lines[1].substr(4));
}

} // namespace
} // namespace ox
