// Built only into a build with the address and undefined-behaviour sanitizers: the showcase runs
// 300 frames of everything it shows, and the run must end by itself without any sanitizer report.
#include <gmock/gmock.h>

#include <string>

#include "golden/ShowcaseRun.h"

namespace ox::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(ShowcaseSanitized, ThreeHundredFramesWithoutAReport) {
    if (!canShowWindows()) GTEST_SKIP() << "no display and no xvfb-run";
    // The forward pipeline throughout, then the render graph with switches to deferred and back
    // (each switch makes or ends the render-graph module and remakes effects and materials).
    for (const char *pipelines : {"", " --pipeline render-graph --pipeline-at 100:deferred --pipeline-at 200:render-graph"}) {
        SCOPED_TRACE(pipelines);
        ShowcaseRun showcase;
        int exitCode = -1;
        // Any undefined-behaviour report ends the run (the address sanitizer's always do).
        const std::string output = showcase.run(std::string("--fixed-step --frames 300") + pipelines, &exitCode,
                                                "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 "
                                                "LSAN_OPTIONS=suppressions=" OX_LSAN_SUPPRESSIONS);
        EXPECT_EQ(exitCode, 0) << output;
        EXPECT_THAT(output, HasSubstr("showcase: 300 frames, exiting"));
        for (const char *report : {"runtime error:", "AddressSanitizer", "LeakSanitizer", "UndefinedBehaviorSanitizer"}) {
            EXPECT_THAT(output, Not(HasSubstr(report))) << output;
        }
    }
}

} // namespace
} // namespace ox::test
