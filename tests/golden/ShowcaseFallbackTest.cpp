// The showcase's render graph when script destroys the pipeline from inside the frame-building
// function: the showcase says so once, goes back to the forward pipeline and runs its frames to
// the end.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "golden/ShowcaseRun.h"

namespace ox::test {
namespace {

using ::testing::HasSubstr;

// Script run before the bundle's main.js: the frame-building function the bundle sets is wrapped
// so that its fifth call first destroys the pipeline asking for the frame.
constexpr const char *DESTROY_ON_FIFTH_BUILD = R"JS(
(function () {
    var build = null, calls = 0;
    Object.defineProperty(jsb, 'buildRenderPipeline', {
        configurable: true,
        get: function () {
            return build && function () {
                if (++calls === 5) jsb.Root.getInstance().customPipeline.destroy();
                if (build) build();
            };
        },
        set: function (f) { build = f; },
    });
})();
)JS";

size_t countOf(const std::string &text, const std::string &part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(ShowcaseFallback, ADestroyedRenderGraphPipelineFallsBackToTheForwardOne) {
    if (!canShowWindows()) GTEST_SKIP() << "no display and no xvfb-run";
    ShowcaseRun showcase;
    const std::filesystem::path main = showcase.dir() / "Resources" / "main.js";
    std::stringstream original;
    original << std::ifstream(main).rdbuf();
    std::ofstream(main) << DESTROY_ON_FIFTH_BUILD << original.str();

    int exitCode = -1;
    const std::string output = showcase.run("--fixed-step --pipeline render-graph --frames 30", &exitCode);
    EXPECT_EQ(exitCode, 0) << output;
    const std::string failed = "showcase: the render-graph pipeline was destroyed: back to the forward pipeline";
    EXPECT_EQ(countOf(output, failed), 1U) << output;
    EXPECT_EQ(countOf(output, "[ERROR]"), 1U) << output;
    const size_t at = output.find(failed);
    ASSERT_NE(at, std::string::npos) << output;
    EXPECT_NE(output.find("showcase: forward pipeline", at), std::string::npos) << output;
    EXPECT_THAT(output, HasSubstr("showcase: 30 frames, exiting")) << output;
}

} // namespace
} // namespace ox::test
