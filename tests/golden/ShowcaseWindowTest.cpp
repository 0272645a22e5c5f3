// The showcase in its window on this process's display: the picture reaches the window, the
// looping music plays from the start (heard through OpenAL's wave writer), the space key, typed
// through the X server, plays the one-shot click, and the R and D keys switch pipelines.
#include <gmock/gmock.h>
#include <X11/keysym.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "golden/ImageCompare.h"
#include "golden/ShowcaseRun.h"
#include "support/TypeKey.h"
#include "support/WindowPixels.h"

namespace ox::test {
namespace {

using ::testing::HasSubstr;

// The RMS amplitude sox reports for a sound file; -1 when it cannot read it.
double rmsOf(const std::string &path) {
    int exitCode = -1;
    const std::string stat = runCommand("sox '" + path + "' -n stat 2>&1", &exitCode);
    const size_t at = stat.find("RMS     amplitude:");
    if (exitCode != 0 || at == std::string::npos) return -1;
    return std::atof(stat.c_str() + at + 18);
}

TEST(ShowcaseSound, MusicLoopsFromTheStartAndSpacePlaysTheClick) {
    // The key goes through this process's display: the program must open its window there.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run ctest under xvfb-run)";
    ShowcaseRun showcase;
    const std::string conf = (showcase.dir() / "alsoft.conf").string();
    const std::string mix = (showcase.dir() / "mix.wav").string();
    std::ofstream(conf) << "[general]\ndrivers=wave\nfrequency=44100\nchannels=stereo\n[wave]\nfile=" << mix << "\n";

    const std::string command =
        showcase.command("--fixed-step --frames 240", "./mireth417-desktop", "ALSOFT_CONF='" + conf + "' ALSOFT_DRIVERS=wave");
    FILE *pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    bool typed = false;
    while (std::fgets(buffer, sizeof(buffer), pipe)) {
        output += buffer;
        if (!typed && std::string(buffer).find("showcase: first frame") != std::string::npos) {
            typed = typeKey(XK_space);
        }
    }
    ::pclose(pipe);

    EXPECT_TRUE(typed);
    EXPECT_THAT(output, HasSubstr("showcase: ready, music playing, looping")) << output;
    // play2d answers the new sound's id, -1 when it could not play.
    const size_t click = output.find("showcase: click ");
    ASSERT_NE(click, std::string::npos) << output;
    EXPECT_GE(std::atoi(output.c_str() + click + 16), 0) << output;
    EXPECT_GT(rmsOf(mix), 0.01);
}

// R to the render graph, D from there to the deferred pipeline, R back to the render graph and R
// again to the forward pipeline: each key typed once the previous switch is logged.
TEST(ShowcaseKeys, RAndDSwitchBetweenThePipelines) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run ctest under xvfb-run)";
    ShowcaseRun showcase;
    FILE *pipe = ::popen(showcase.command("--fixed-step --frames 200").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    struct Step {
        const char *after;
        KeySym key;
    };
    const Step steps[] = {{"showcase: first frame", XK_r},
                          {"showcase: render-graph pipeline built by the bundle", XK_d},
                          {"showcase: deferred pipeline with bloom", XK_r},
                          {"showcase: render-graph pipeline built by the bundle", XK_r}};
    size_t next = 0;
    std::string output;
    char buffer[4096];
    while (std::fgets(buffer, sizeof(buffer), pipe)) {
        output += buffer;
        if (next < std::size(steps) && std::string(buffer).find(steps[next].after) != std::string::npos) {
            EXPECT_TRUE(typeKey(steps[next].key)) << steps[next].after;
            ++next;
        }
    }
    ::pclose(pipe);
    EXPECT_EQ(next, std::size(steps)) << output;
    const size_t last = output.rfind("showcase: render-graph pipeline built by the bundle");
    ASSERT_NE(last, std::string::npos) << output;
    EXPECT_NE(output.find("showcase: forward pipeline", last), std::string::npos) << output;
    EXPECT_THAT(output, ::testing::Not(HasSubstr("[ERROR]"))) << output;
}

// Pixels of the window's area over picture pixels [left, right) x [top, bottom) that do not
// show the picture there: the window shows `picture` scaled by `scale` and moved down by `down`,
// so each of its pixels lies between the four picture pixels around the point it samples.
struct ShownArea {
    uint32_t left, top, right, bottom;
};
uint64_t pixelsNotShowing(const WindowImage &window, const RgbaImage &picture, const ShownArea &area, double scale, double down,
                          uint64_t *compared) {
    uint64_t wrong = 0;
    *compared = 0;
    const auto firstRow = static_cast<uint32_t>(std::ceil(area.top * scale + down));
    const auto firstColumn = static_cast<uint32_t>(std::ceil(area.left * scale));
    for (uint32_t wy = firstRow; wy < window.height && (wy + 0.5 - down) / scale < area.bottom - 1; ++wy) {
        for (uint32_t wx = firstColumn; wx < window.width && (wx + 0.5) / scale < area.right - 1; ++wx) {
            const double u = std::max(0.0, (wx + 0.5) / scale - 0.5), v = std::max(0.0, (wy + 0.5 - down) / scale - 0.5);
            const auto x0 = static_cast<uint32_t>(u), y0 = static_cast<uint32_t>(v);
            const uint8_t *shown = window.at(wx, wy);
            bool inside = true;
            for (int c = 0; c < 3; ++c) {
                int low = 255, high = 0;
                for (uint32_t y : {y0, y0 + 1}) {
                    for (uint32_t x : {x0, x0 + 1}) {
                        const int value = picture.pixels[(size_t{y} * picture.width + x) * 4 + c];
                        low = std::min(low, value);
                        high = std::max(high, value);
                    }
                }
                inside = inside && shown[c] + 12 >= low && shown[c] <= high + 12;
            }
            ++*compared;
            wrong += !inside;
        }
    }
    return wrong;
}

// The window shows the picture the showcase draws, letterboxed and scaled from 640 x 360: the
// top left of the picture (the label over the sky, which stay put in every frame) reads in the
// window as in the captured frame, to the text's edges.
TEST(ShowcaseWindow, ShowsThePictureItDraws) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run ctest under xvfb-run)";
    WindowReadbackLock lock;
    ShowcaseRun showcase;
    FILE *pipe = ::popen(showcase.command("--fixed-step --frames 90 --capture 90:window.png").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    WindowImage shown;
    while (std::fgets(buffer, sizeof(buffer), pipe)) {
        output += buffer;
        if (std::string(buffer).find("showcase: first frame") != std::string::npos) {
            Display *display = XOpenDisplay(nullptr);
            ASSERT_NE(display, nullptr);
            const Window top = topWindow(display);
            XCloseDisplay(display);
            ::usleep(1000 * 1000);
            EXPECT_TRUE(readWindow(top, &shown));
        }
    }
    ::pclose(pipe);
    RgbaImage captured;
    std::string error;
    ASSERT_TRUE(readPng(showcase.saved("window.png").string(), &captured, &error)) << error << output;
    ASSERT_EQ(captured.width, 640U);
    ASSERT_EQ(captured.height, 360U);
    ASSERT_EQ(shown.width, 800U) << output;
    ASSERT_EQ(shown.height, 600U) << output;
    // 800 x 600 shows the picture at 1.25 times, 75 pixels down.
    uint64_t compared = 0;
    const uint64_t wrong = pixelsNotShowing(shown, captured, {0, 0, 300, 80}, 1.25, 75, &compared);
    EXPECT_GT(compared, 30000U);
    EXPECT_LE(wrong * 200, compared) << wrong << " of " << compared << " window pixels do not show the picture";
}

} // namespace
} // namespace ox::test
