#include "base/Debug.h"

#include <gtest/gtest.h>

#include <string>

#include "base/Log.h"
#include "support/CaptureStdout.h"

namespace ox::debug {
namespace {

using test::captureStdout;
using test::splitLines;
using test::withoutTime;

std::string fill(DebugMode mode, const std::string &format, std::initializer_list<oxstd::any> params) {
    std::vector<oxstd::any> args{0};
    args.insert(args.end(), params.begin(), params.end());
    return captureStdout([&] { printLog(mode, format, args.data(), static_cast<int>(params.size())); });
}

TEST(DebugModes, TagAndLevelTable) {
    struct Case {
        int mode;
        const char *tag;
        int level;
    };
    const Case cases[] = {{1, "log", 4}, {2, "assert", 0}, {3, "warn", 2}, {4, "error", 1}, {0, "assert", 0}, {5, "assert", 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(getPrefixTag(static_cast<DebugMode>(c.mode)), c.tag) << c.mode;
        EXPECT_EQ(getLogLevel(static_cast<DebugMode>(c.mode)), c.level) << c.mode;
    }
}

TEST(DebugFormatter, SentencePointsToErrorMap) {
    EXPECT_EQ(getTypedFormatter(DebugMode::WARN, 5000),
              std::string("warn 5000, please go to ") + ERROR_MAP_URL + "#5000 to see details.");
    // The largest id is written whole, twice, unsigned (the 1023-byte buffer is never the limit).
    EXPECT_EQ(getTypedFormatter(DebugMode::ERROR, 4294967295U),
              std::string("error 4294967295, please go to ") + ERROR_MAP_URL + "#4294967295 to see details.");
}

TEST(DebugPrintLog, FillsPlaceholdersAndAppendsTheRest) {
    struct Case {
        const char *name;
        std::string format;
        std::initializer_list<oxstd::any> params;
        std::string expected;
    };
    const std::string text = "x";
    const Case cases[] = {
        {"in order", "a %d b %s", {int32_t{7}, text, int32_t{9}}, "a 7 b x 9"},
        {"letter need not match type", "n=%s", {int32_t{3}}, "n=3"},
        {"float has six digits", "%f", {0.25F}, "0.250000"},
        {"unsigned and C string", "%d/%s", {uint32_t{4000000000U}, "cs"}, "4000000000/cs"},
        {"other letter is no placeholder", "p %x q", {int32_t{1}, int32_t{2}}, "p %x q 1 2"},
        {"percent percent stays", "100%% done", {int32_t{1}}, "100%% done 1"},
        {"percent at end", "tail %", {int32_t{1}}, "tail % 1"},
    };
    for (const Case &c : cases) {
        const std::string out = fill(DebugMode::WARN, c.format, c.params);
        EXPECT_EQ(withoutTime(out), "[WARN]: warn " + c.expected + "\n") << c.name;
    }
}

TEST(DebugPrintLog, UnsupportedTypeLogsFourErrorsAndNoMessage) {
    const auto lines = splitLines(fill(DebugMode::WARN, "v %d %d", {int32_t{1}, 2.5}));
    ASSERT_EQ(lines.size(), 4U);
    EXPECT_NE(lines[0].find("[ERROR] file "), std::string::npos);
    EXPECT_EQ(withoutTime(lines[1]), "[ERROR]: DebugInfos: unsupport params data type: 'd'");
    EXPECT_EQ(withoutTime(lines[3]), "[ERROR]:  fmt: \"v %d %d\", parameter index: 2");
}

TEST(DebugPrintLog, NumberedMessagesIgnoreThreshold) {
    const auto out = captureStdout([] { logID(12, int32_t{1}); });
    EXPECT_EQ(withoutTime(out),
              std::string("[DEBUG]: log log 12, please go to ") + ERROR_MAP_URL + "#12 to see details. 1\n");
}

TEST(DebugPrintLog, WarningPrintsTagTwice) {
    const auto out = captureStdout([] { warnID(5000); });
    EXPECT_EQ(withoutTime(out), std::string("[WARN]: warn warn 5000, please go to ") + ERROR_MAP_URL + "#5000 to see details.\n");
}

TEST(DebugPrintLog, AssertOnlyWhenConditionFails) {
    EXPECT_EQ(captureStdout([] { assertID(true, 1); }), "");
    EXPECT_NE(captureStdout([] { assertID(false, 1); }).find("[FATAL]: assert assert 1,"), std::string::npos);
}

} // namespace
} // namespace ox::debug
