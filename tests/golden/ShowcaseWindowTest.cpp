// The showcase in its window on this process's display: the picture reaches the window, the
// looping music plays from the start (heard through OpenAL's wave writer), the space key, typed
// through the X server, plays the one-shot click, and the R and D keys switch pipelines.
#include <gmock/gmock.h>
#include <X11/keysym.h>

#include <unistd.h>

#include <array>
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

// The window shows the picture the showcase draws, letterboxed and scaled from 640 x 360: a point
// of open sky, (450, 40) in the picture, reads the same in the window as in the captured frame.
TEST(ShowcaseWindow, ShowsThePictureItDraws) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run ctest under xvfb-run)";
    WindowReadbackLock lock;
    ShowcaseRun showcase;
    FILE *pipe = ::popen(showcase.command("--fixed-step --frames 90 --capture 90:window.png").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    std::array<uint8_t, 3> shown{};
    while (std::fgets(buffer, sizeof(buffer), pipe)) {
        output += buffer;
        // The sky there stays put: any frame shows the same.
        if (std::string(buffer).find("showcase: first frame") != std::string::npos) {
            Display *display = XOpenDisplay(nullptr);
            ASSERT_NE(display, nullptr);
            const Window top = topWindow(display);
            XCloseDisplay(display);
            ::usleep(1000 * 1000);
            // 800 x 600 shows the picture at 1.25 times, 75 pixels down.
            shown = windowPixel(top, 450 * 1.25 / 800, (75 + 40 * 1.25) / 600);
        }
    }
    ::pclose(pipe);
    RgbaImage captured;
    std::string error;
    ASSERT_TRUE(readPng(showcase.saved("window.png").string(), &captured, &error)) << error << output;
    ASSERT_EQ(captured.width, 640U);
    const uint8_t *sky = &captured.pixels[(size_t{40} * captured.width + 450) * 4];
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(shown[c], sky[c], 12) << "channel " << c;
}

} // namespace
} // namespace ox::test
