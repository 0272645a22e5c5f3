// The real program runs the hello sample through the script environment and leaves by itself.
#include <gmock/gmock.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/ProgramFolder.h"
#include "support/RunCommand.h"

namespace {

using ::testing::HasSubstr;
using ox::test::runCommand;

TEST(SampleGame, HelloRunsItsFramesAndExitsCleanly) {
    namespace fs = std::filesystem;
    const bool haveDisplay = std::getenv("DISPLAY") != nullptr;
    if (!haveDisplay && std::system("command -v xvfb-run >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no display and no xvfb-run";
    }
    // The program finds its scripts in Resources beside itself.
    const fs::path dir = fs::temp_directory_path() / ("ox-sample-" + std::to_string(::getpid()));
    ox::test::makeProgramFolder(OX_PROGRAM_PATH, OX_SAMPLE_DIR, dir);

    const std::string launcher = haveDisplay ? "" : "xvfb-run -a -s '-screen 0 1280x800x24' ";
    int exitCode = -1;
    const std::string output =
        runCommand("cd '" + dir.string() + "' && " + launcher + "timeout 60 ./mireth417-desktop --frames 5 2>&1", &exitCode);
    fs::remove_all(dir);

    EXPECT_EQ(exitCode, 0) << output;
    EXPECT_THAT(output, HasSubstr("JS: web-adapter ready"));
    EXPECT_THAT(output, HasSubstr("JS: hello: window 800x600"));
    EXPECT_THAT(output, HasSubstr("JS: hello: main.js loaded"));
    EXPECT_THAT(output, HasSubstr("JS: hello: first tick at "));
    EXPECT_THAT(output, HasSubstr("JS: hello: 5 frames, exiting"));
    EXPECT_THAT(output, ::testing::Not(HasSubstr("[ERROR]")));
}

} // namespace
