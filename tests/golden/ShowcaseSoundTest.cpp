// The showcase's sound, heard through OpenAL's wave writer: the looping music plays from the
// start, and the space key, typed through the X server, plays the one-shot click.
#include <gmock/gmock.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "golden/ShowcaseRun.h"
#include "support/TypeKey.h"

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

} // namespace
} // namespace ox::test
