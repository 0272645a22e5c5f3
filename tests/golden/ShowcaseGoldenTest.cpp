// The showcase bundle run by the real program with a fixed clock, once with each pipeline it can
// start with: frames it saves itself are compared with the reviewed golden pictures in
// tests/golden/showcase. With OX_GOLDEN_REWRITE=1
// (scripts/golden-rewrite) the captures replace the goldens instead.
#include <gmock/gmock.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "golden/ImageCompare.h"
#include "golden/ShowcaseRun.h"

namespace ox::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// Each pipeline the showcase can start with, and the prefix of its golden pictures.
struct PipelineGoldens {
    const char *pipeline;
    const char *prefix;
};
constexpr PipelineGoldens PIPELINES[] = {{"forward", ""}, {"deferred", "deferred-"}};

TEST(ShowcaseGolden, FixedStepFramesMatchTheReviewedPictures) {
    if (!canShowWindows()) GTEST_SKIP() << "no display and no xvfb-run";
    const int frames[] = {1, 30, 120};
    const bool rewrite = std::getenv("OX_GOLDEN_REWRITE") && std::string(std::getenv("OX_GOLDEN_REWRITE")) == "1";
    for (const PipelineGoldens &p : PIPELINES) {
        SCOPED_TRACE(p.pipeline);
        auto name = [&](int frame) {
            char buffer[48];
            std::snprintf(buffer, sizeof(buffer), "%sframe-%03d.png", p.prefix, frame);
            return std::string(buffer);
        };
        ShowcaseRun showcase;
        std::string args = std::string("--fixed-step --pipeline ") + p.pipeline;
        for (int frame : frames) args += " --capture " + std::to_string(frame) + ":" + name(frame);
        int exitCode = -1;
        const std::string output = showcase.run(args, &exitCode);
        ASSERT_EQ(exitCode, 0) << output;
        EXPECT_THAT(output, Not(HasSubstr("[ERROR]"))) << output;
        EXPECT_THAT(output, HasSubstr(p.pipeline + std::string(" pipeline"))) << output;

        for (int frame : frames) {
            const fs::path golden = fs::path(OX_GOLDEN_DIR) / "showcase" / name(frame);
            ASSERT_THAT(output, HasSubstr("showcase: captured frame to " + name(frame)));
            if (rewrite) {
                fs::copy_file(showcase.saved(name(frame)), golden, fs::copy_options::overwrite_existing);
                std::printf("rewrote %s: review it by eye before committing\n", golden.c_str());
                continue;
            }
            RgbaImage captured, expected;
            std::string error;
            ASSERT_TRUE(readPng(showcase.saved(name(frame)).string(), &captured, &error)) << error;
            ASSERT_TRUE(readPng(golden.string(), &expected, &error)) << error;
            const ImageDifference d = compareImages(captured, expected, 3);
            if (!closeEnough(d)) {
                // Kept beside the test binary for a look.
                fs::copy_file(showcase.saved(name(frame)), fs::current_path() / ("failed-" + name(frame)),
                              fs::copy_options::overwrite_existing);
            }
            EXPECT_TRUE(closeEnough(d)) << name(frame) << ": " << d.pixelsBeyond << " of " << d.pixels
                                        << " pixels beyond 3/255 (largest step " << d.largestStep << ")";
        }
    }
}

// Switch values that cannot be honoured are reported and left out; a capture outside the
// writable folder is refused, and the program still ends after its last capture.
TEST(ShowcaseGolden, BadCaptureSwitchesAreRefusedAndTheRunStillEnds) {
    if (!canShowWindows()) GTEST_SKIP() << "no display and no xvfb-run";
    ShowcaseRun showcase;
    int exitCode = -1;
    const std::string output =
        showcase.run("--capture 0:zero.png --capture 3:shot.jpg --capture 9999999999:big.png --capture 2:../../outside.png "
                     "--pipeline sideways --frames",
                     &exitCode);
    EXPECT_EQ(exitCode, 0) << output;
    for (const char *line : {"showcase: bad capture: 0:zero.png", "showcase: bad capture: 3:shot.jpg",
                             "showcase: bad pipeline: sideways",
                             "showcase: bad capture: 9999999999:big.png", "showcase: --frames needs a value",
                             "showcase: could not save ../../outside.png"}) {
        EXPECT_THAT(output, HasSubstr(line));
    }
    EXPECT_FALSE(fs::exists(showcase.dir() / "outside.png"));
    EXPECT_FALSE(fs::exists(showcase.dir().parent_path() / "outside.png"));
}

// Without a Vulkan driver the program falls back to the no-op device: the showcase still builds
// its scene, runs its frames and ends by itself (its pictures are then empty).
TEST(ShowcaseGolden, RunsItsFramesOnTheNoOpDevice) {
    if (!canShowWindows()) GTEST_SKIP() << "no display and no xvfb-run";
    ShowcaseRun showcase;
    int exitCode = -1;
    const std::string output = showcase.run("--fixed-step --frames 30", &exitCode, "VK_ICD_FILENAMES=/nonexistent/no-driver.json");
    EXPECT_EQ(exitCode, 0) << output;
    for (const char *line : {"Graphics device: no-op", "showcase: scene with a camera", "showcase: first frame",
                             "showcase: 30 frames, exiting"}) {
        EXPECT_THAT(output, HasSubstr(line));
    }
}

} // namespace
} // namespace ox::test
