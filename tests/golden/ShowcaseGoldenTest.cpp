// The showcase bundle run by the real program with a fixed clock, once with each pipeline it can
// start with: frames it saves itself are compared with the reviewed golden pictures in
// tests/golden/showcase. With OX_GOLDEN_REWRITE=1
// (scripts/golden-rewrite) the captures replace the goldens instead.
#include <gmock/gmock.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "golden/ImageCompare.h"
#include "golden/ShowcaseElements.h"
#include "golden/ShowcaseRun.h"

namespace ox::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

std::string frameName(const char *stem, int frame) {
    char buffer[48];
    std::snprintf(buffer, sizeof(buffer), "%s-%03d.png", stem, frame);
    return buffer;
}

// OX_GOLDEN_REWRITE=1: the captures replace the goldens.
bool rewriting() { return std::getenv("OX_GOLDEN_REWRITE") && std::string(std::getenv("OX_GOLDEN_REWRITE")) == "1"; }

// Runs the showcase with args plus a capture of each frame under its name (stem-NNN.png) and
// compares every capture with its golden, or replaces the golden with it under OX_GOLDEN_REWRITE=1.
// Gives the program's output.
std::string compareFrames(const std::string &args, const char *stem, const std::vector<int> &frames) {
    ShowcaseRun showcase;
    std::string all = args;
    for (int frame : frames) all += " --capture " + std::to_string(frame) + ":" + frameName(stem, frame);
    int exitCode = -1;
    // OpenAL's silent device: a machine without sound would otherwise warn that sound is off.
    const std::string output = showcase.run(all, &exitCode, "ALSOFT_DRIVERS=null");
    EXPECT_EQ(exitCode, 0) << output;
    EXPECT_THAT(output, Not(HasSubstr("[ERROR]"))) << output;
    EXPECT_THAT(output, Not(HasSubstr("[WARN]"))) << output;
    // The skeletal runtimes' end returns each of their objects once.
    EXPECT_THAT(output, Not(HasSubstr("already in its pool"))) << output;

    const bool rewrite = rewriting();
    for (int frame : frames) {
        const std::string name = frameName(stem, frame);
        const fs::path golden = fs::path(OX_GOLDEN_DIR) / "showcase" / name;
        EXPECT_THAT(output, HasSubstr("showcase: captured frame to " + name));
        if (!fs::exists(showcase.saved(name))) continue;
        if (rewrite) {
            fs::copy_file(showcase.saved(name), golden, fs::copy_options::overwrite_existing);
            std::printf("rewrote %s: review it by eye before committing\n", golden.c_str());
            continue;
        }
        RgbaImage captured, expected;
        std::string error;
        EXPECT_TRUE(readPng(showcase.saved(name).string(), &captured, &error)) << error;
        EXPECT_TRUE(readPng(golden.string(), &expected, &error)) << error;
        if (!error.empty()) continue;
        const ImageDifference d = compareImages(captured, expected, 3);
        const std::vector<std::string> missing = missingElements(captured, expected);
        if (!closeEnough(d) || !missing.empty()) {
            // Kept beside the test binary for a look.
            fs::copy_file(showcase.saved(name), fs::current_path() / ("failed-" + name), fs::copy_options::overwrite_existing);
        }
        EXPECT_TRUE(closeEnough(d)) << name << ": " << d.pixelsBeyond << " of " << d.pixels << " pixels beyond 3/255 (largest step "
                                    << d.largestStep << ")";
        EXPECT_THAT(missing, ::testing::IsEmpty()) << name;
    }
    return output;
}

// Each pipeline the showcase can start with, and the stem of its golden pictures.
struct PipelineGoldens {
    const char *pipeline;
    const char *stem;
};
constexpr PipelineGoldens PIPELINES[] = {
    {"forward", "frame"}, {"deferred", "deferred-frame"}, {"render-graph", "rendergraph-frame"}};

TEST(ShowcaseGolden, FixedStepFramesMatchTheReviewedPictures) {
    if (!canShowWindows()) GTEST_SKIP() << "no display and no xvfb-run";
    for (const PipelineGoldens &p : PIPELINES) {
        SCOPED_TRACE(p.pipeline);
        const std::string output = compareFrames(std::string("--fixed-step --pipeline ") + p.pipeline, p.stem, {1, 30, 120});
        EXPECT_THAT(output, HasSubstr(p.pipeline + std::string(" pipeline"))) << output;
        // Two seconds of play: the skeletal animations' listeners have heard each kind of event.
        for (const char *line : {"showcase: spine start wave", "showcase: spine event wave 1 hello", "showcase: spine complete wave",
                                 "showcase: dragonbones start swing", "showcase: dragonbones frameEvent tick swing",
                                 "showcase: dragonbones loopComplete swing"}) {
            EXPECT_THAT(output, HasSubstr(line));
        }
    }
}

// Switching to the render graph and back on the way: each picture is the one the pipeline draws
// from the start (the clock is fixed), so what one pipeline leaves behind never shows in the next,
// and no switch logs an error.
TEST(ShowcaseGolden, SwitchingPipelinesGivesEachPipelinesOwnPicture) {
    if (!canShowWindows()) GTEST_SKIP() << "no display and no xvfb-run";
    if (rewriting()) GTEST_SKIP() << "compares with the goldens of the runs that start with each pipeline";
    struct Switches {
        const char *args;
        const char *stem; // of the goldens the frame after the last switch matches
    };
    const Switches runs[] = {
        {"--pipeline-at 10:render-graph", "rendergraph-frame"},
        {"--pipeline-at 10:render-graph --pipeline-at 20:forward", "frame"},
        {"--pipeline render-graph --pipeline-at 10:deferred --pipeline-at 20:render-graph", "rendergraph-frame"},
    };
    for (const Switches &run : runs) {
        SCOPED_TRACE(run.args);
        const std::string output = compareFrames(std::string("--fixed-step ") + run.args, run.stem, {30});
        EXPECT_THAT(output, HasSubstr("showcase: render-graph pipeline built by the bundle")) << output;
    }
}

// The Spine skeleton and the DragonBones armature held at known times: their poses against the
// reviewed pictures (the rest of the frame moves with the fixed clock as always).
TEST(ShowcaseGolden, HeldPosesMatchTheReviewedPictures) {
    if (!canShowWindows()) GTEST_SKIP() << "no display and no xvfb-run";
    // Half a second in: a pose that went on playing has moved well away from the held one.
    compareFrames("--fixed-step --pose-time 0.3", "pose-300ms", {30});
    compareFrames("--fixed-step --pose-time 0.8", "pose-800ms", {30});
}

// The skinned column's asset files damaged one way each: the damage is reported, the column is
// left out, and the program still runs its frames and ends.
TEST(ShowcaseGolden, DamagedColumnFilesAreReportedAndTheRunStillEnds) {
    if (!canShowWindows()) GTEST_SKIP() << "no display and no xvfb-run";
    struct Damage {
        const char *file;
        const char *content; // nullptr: the file is removed
        const char *reported;
    };
    const Damage damages[] = {
        // Data shorter than the layout says: the mesh must not read past it.
        {"column.bin", "\x01\x02\x03", "showcase: the layout of meshes/column.mesh.json does not fit meshes/column.bin"},
        {"column.bin", nullptr, "showcase: cannot read meshes/column.bin"},
        {"column.mesh.json", "{\"_struct\": ", "showcase: meshes/column.mesh.json is not JSON"},
        {"column.mesh.json", "{\"_native\": \"column.bin\"}", "showcase: meshes/column.mesh.json names no layout or data file"},
        {"column.skeleton.json", "{\"_joints\": [\"joint0\"], \"_bindposes\": [[1, 0]]}",
         "showcase: meshes/column.skeleton.json needs one bind pose of 16 numbers a joint"},
    };
    for (const Damage &d : damages) {
        SCOPED_TRACE(std::string(d.file) + (d.content ? d.content : " removed"));
        ShowcaseRun showcase;
        const fs::path file = showcase.dir() / "Resources" / "meshes" / d.file;
        ASSERT_TRUE(fs::exists(file));
        fs::remove(file);
        if (d.content) {
            FILE *out = std::fopen(file.c_str(), "wb");
            ASSERT_NE(out, nullptr);
            std::fputs(d.content, out);
            std::fclose(out);
        }
        int exitCode = -1;
        const std::string output = showcase.run("--fixed-step --frames 10", &exitCode);
        EXPECT_EQ(exitCode, 0) << output;
        EXPECT_THAT(output, HasSubstr(d.reported)) << output;
        EXPECT_THAT(output, HasSubstr("showcase: 10 frames, exiting")) << output;
    }
}

// A layout graph that is missing or cannot be read leaves the render graph unstarted: that is
// reported, and the showcase draws on with the pipeline it had, whether asked at start or by a
// switch.
TEST(ShowcaseGolden, AnUnreadableLayoutGraphIsReportedAndThePipelineItHadDrawsOn) {
    if (!canShowWindows()) GTEST_SKIP() << "no display and no xvfb-run";
    struct Damage {
        const char *content; // nullptr: the file is removed
        const char *reported;
    };
    const Damage damages[] = {
        {"", "showcase: the layout graph pipeline/showcase.layoutgraph could not be loaded"},
        {"\x01\x02\x03", "showcase: the layout graph pipeline/showcase.layoutgraph could not be loaded"},
        {nullptr, "showcase: the layout graph pipeline/showcase.layoutgraph is missing"},
    };
    for (const Damage &d : damages) {
        SCOPED_TRACE(d.content ? "layout graph of " + std::to_string(std::strlen(d.content)) + " bytes" : "no layout graph");
        ShowcaseRun showcase;
        const fs::path file = showcase.dir() / "Resources" / "pipeline" / "showcase.layoutgraph";
        ASSERT_TRUE(fs::remove(file));
        if (d.content) {
            FILE *out = std::fopen(file.c_str(), "wb");
            ASSERT_NE(out, nullptr);
            std::fputs(d.content, out);
            std::fclose(out);
        }
        int exitCode = -1;
        const std::string output =
            showcase.run("--fixed-step --pipeline render-graph --pipeline-at 5:deferred --pipeline-at 8:render-graph --frames 10",
                         &exitCode);
        EXPECT_EQ(exitCode, 0) << output;
        EXPECT_THAT(output, HasSubstr(d.reported));
        // A missing file is no damaged blob.
        if (!d.content) {
            EXPECT_THAT(output, Not(HasSubstr("the layout graph could not be read")));
        }
        EXPECT_THAT(output, Not(HasSubstr("render-graph pipeline built by the bundle")));
        // Refused at the start: the forward pipeline; refused after the switch: the deferred one.
        const size_t forward = output.find("showcase: forward pipeline");
        const size_t deferred = output.find("showcase: deferred pipeline with bloom");
        ASSERT_NE(forward, std::string::npos) << output;
        ASSERT_NE(deferred, std::string::npos) << output;
        EXPECT_NE(output.find("showcase: deferred pipeline with bloom", deferred + 1), std::string::npos) << output;
        EXPECT_THAT(output, HasSubstr("showcase: 10 frames, exiting")) << output;
    }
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
