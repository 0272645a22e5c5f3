#include "base/Log.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

#include "support/CaptureStdout.h"

namespace ox {
namespace {

using test::captureStdout;
using test::splitLines;
using test::withoutTime;

TEST(Log, LineHasTimeLevelAndNewline) {
    const std::string out = captureStdout([] { Log::logMessage(0, LogLevel::WARN, "value %d of %s", 7, "x"); });
    EXPECT_TRUE(std::regex_match(out, std::regex(R"(\d\d:\d\d:\d\d \[WARN\]: value 7 of x\n)"))) << out;
}

TEST(Log, ThresholdAtStartWritesInfoButNotDebug) {
    ASSERT_EQ(Log::slogLevel, 3);
    const std::string out = captureStdout([] {
        OX_LOGD("hidden");
        OX_LOGI("shown");
        OX_LOGW("warned");
    });
    const auto lines = splitLines(out);
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(withoutTime(lines[0]), "[INFO]: shown");
    EXPECT_EQ(withoutTime(lines[1]), "[WARN]: warned");
}

TEST(Log, ErrorSitesSayWhereFirst) {
    const auto lines = splitLines(captureStdout([] { OX_LOGE("broken %d", 3); }));
    ASSERT_EQ(lines.size(), 2U);
    // Named as the tree names it, not where the tree was built.
    EXPECT_TRUE(std::regex_match(withoutTime(lines[0]), std::regex(R"(\[ERROR\]: \[ERROR\] file tests/base/LogTest\.cpp: line \d+ )")))
        << lines[0];
    EXPECT_EQ(withoutTime(lines[1]), "[ERROR]: broken 3");
}

TEST(Log, SourcePositionsAreNamedFromTheTreesRoot) {
    const std::string root = std::string(__FILE__).substr(0, std::string(__FILE__).size() - std::strlen("tests/base/LogTest.cpp"));
    const std::pair<std::string, std::string> cases[] = {
        {"[ERROR] file " + root + "src/base/Log.cpp: line 3 ", "[ERROR] file src/base/Log.cpp: line 3 "},
        {"jsb: ERROR: File " + root + "build/gen/x.cpp: Line: 9", "jsb: ERROR: File build/gen/x.cpp: Line: 9"},
        {"[SE_ERROR]  (" + root + "src/a.cpp, 7): wrong", "[SE_ERROR]  (src/a.cpp, 7): wrong"},
        // Paths that are not source positions stay as they are.
        {"cannot read " + root + "tests/data/x.png", "cannot read " + root + "tests/data/x.png"},
        {"[ERROR] file /elsewhere/y.cpp: line 1 ", "[ERROR] file /elsewhere/y.cpp: line 1 "},
    };
    for (const auto &[message, shown] : cases) {
        const auto lines = splitLines(captureStdout([&] { ox::Log::logMessage(0, ox::LogLevel::ERROR, "%s", message.c_str()); }));
        ASSERT_EQ(lines.size(), 1U);
        EXPECT_EQ(withoutTime(lines[0]), "[ERROR]: " + shown) << message;
    }
}

int halve(int value) {
    OX_FAIL_IF(value % 2 != 0, -1, "odd value %d", value);
    return value / 2;
}

void countEven(int value, int *count) {
    OX_FAIL_IF(value % 2 != 0, , "odd value %d", value);
    ++*count;
}

TEST(Log, FailIfLogsAsAnErrorSiteAndReturnsOnlyOnFailure) {
    int result = 0;
    const auto lines = splitLines(captureStdout([&] { result = halve(7); }));
    EXPECT_EQ(result, -1);
    ASSERT_EQ(lines.size(), 2U);
    // Named as the tree names it, not where the tree was built.
    EXPECT_TRUE(std::regex_match(withoutTime(lines[0]), std::regex(R"(\[ERROR\]: \[ERROR\] file tests/base/LogTest\.cpp: line \d+ )")))
        << lines[0];
    EXPECT_EQ(withoutTime(lines[1]), "[ERROR]: odd value 7");

    EXPECT_EQ(captureStdout([&] { result = halve(8); }), "");
    EXPECT_EQ(result, 4);

    int count = 0;
    EXPECT_EQ(splitLines(captureStdout([&] { countEven(3, &count); })).size(), 2U);
    EXPECT_EQ(captureStdout([&] { countEven(4, &count); }), "");
    EXPECT_EQ(count, 1);
}

TEST(Log, LongMessageIsCutAndStillEndsWithNewline) {
    const std::string longText(10000, 'a');
    const std::string out = captureStdout([&] { Log::logMessage(0, LogLevel::INFO, "%s", longText.c_str()); });
    const size_t prefix = std::string("00:00:00 [INFO]: ").size();
    ASSERT_EQ(out.size(), 4092U + 1U); // 4092 - n message characters behind an n-byte prefix, then the newline
    EXPECT_EQ(out.back(), '\n');
    EXPECT_EQ(out.find_first_not_of('a', prefix), out.size() - 1);
}

TEST(Log, EmptyMessageEndsRightBehindPrefix) {
    const std::string out = captureStdout([] { Log::logMessage(0, LogLevel::FATAL, "%s", ""); });
    EXPECT_EQ(withoutTime(out), "[FATAL]: \n");
}

TEST(Log, CloseWithoutFileDoesNothing) {
    Log::setLogFile("/nonexistent/dir/log.txt");
    Log::close();
    Log::close();
    EXPECT_EQ(withoutTime(captureStdout([] { OX_LOGI("still here"); })), "[INFO]: still here\n");
}

} // namespace
} // namespace ox
