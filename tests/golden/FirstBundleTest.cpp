// The bundle of the first-bundle guide (docs/first-bundle.md) in its window on this process's
// display: it draws its lit turning cube, its sprite and its label, fetches its line over HTTP,
// plays the click on the space key and counts its starts across runs.
#include <gmock/gmock.h>
#include <X11/keysym.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/ProgramFolder.h"
#include "support/TestHttpServer.h"
#include "support/TypeKey.h"
#include "support/WindowPixels.h"

namespace ox::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// How many pixels of the rectangle (x, y, w, h) a test holds.
template <typename Test>
int countPixels(const WindowImage &image, uint32_t x, uint32_t y, uint32_t w, uint32_t h, Test test) {
    int n = 0;
    for (uint32_t j = y; j < y + h && j < image.height; ++j) {
        for (uint32_t i = x; i < x + w && i < image.width; ++i) n += test(image.at(i, j)) ? 1 : 0;
    }
    return n;
}

bool near(const uint8_t *p, int r, int g, int b, int tolerance) {
    return std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance;
}

bool isClearColour(const uint8_t *p) { return near(p, 41, 51, 71, 8); }

// One run: the window read once the world is ready, the line fetched and a frame presented, then
// the space key, then Escape.
struct BundleRun {
    std::string log;
    WindowImage shown;
    bool read{false};
};

// The render thread presents a while after script has built the world (the first frame makes the
// pipelines: seconds on a loaded machine), and until then the window is black. Reads the window
// until it shows a presented frame (the clear colour in two corners); the bound is a hang check.
bool readPresentedWindow(Window window, WindowImage *image) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool read = false;
    do {
        read = readWindow(window, image);
        if (read && image->width > 0 && image->height > 0 && isClearColour(image->at(0, image->height - 1)) &&
            isClearColour(image->at(image->width - 1, 0))) {
            return true;
        }
        ::usleep(100 * 1000);
    } while (std::chrono::steady_clock::now() < deadline);
    return read;
}

BundleRun runOnce(const std::filesystem::path &dir, const std::string &url) {
    BundleRun run;
    const std::string command = "cd '" + dir.string() + "' && XDG_DATA_HOME='" + (dir / "data").string() +
                                "' ALSOFT_DRIVERS=null timeout 120 ./mireth417-desktop --url '" + url + "' 2>&1";
    FILE *pipe = ::popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    bool ready = false, fetched = false, done = false;
    while (std::fgets(buffer, sizeof(buffer), pipe)) {
        run.log += buffer;
        ready = ready || std::string(buffer).find("first-bundle: ready") != std::string::npos;
        fetched = fetched || std::string(buffer).find("first-bundle: fetched") != std::string::npos;
        if (!ready || !fetched || done) continue;
        done = true;
        Display *display = XOpenDisplay(nullptr);
        if (!display) continue;
        const Window top = topWindow(display);
        XCloseDisplay(display);
        run.read = readPresentedWindow(top, &run.shown);
        typeKey(XK_space);
        ::usleep(300 * 1000);
        typeKey(XK_Escape);
    }
    ::pclose(pipe);
    return run;
}

TEST(FirstBundle, DrawsItsSceneFetchesClicksAndCountsItsStarts) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run ctest under xvfb-run)";
    WindowReadbackLock lock;
    TestHttpServer server;
    ASSERT_NE(server.port(), 0);
    const auto dir = std::filesystem::temp_directory_path() / ("ox-first-bundle-" + std::to_string(::getpid()));
    makeProgramFolder(OX_PROGRAM_PATH, OX_FIRST_BUNDLE_DIR, dir);

    const BundleRun first = runOnce(dir, server.url("/status/200"));
    EXPECT_THAT(first.log, HasSubstr("first-bundle: start 1"));
    EXPECT_THAT(first.log, HasSubstr("first-bundle: fetched 200 status 200"));
    EXPECT_THAT(first.log, HasSubstr("first-bundle: click "));
    EXPECT_THAT(first.log, Not(HasSubstr("first-bundle: click -1")));
    EXPECT_THAT(first.log, Not(HasSubstr("[ERROR]")));
    ASSERT_TRUE(first.read) << first.log;
    ASSERT_EQ(first.shown.width, 800U);
    ASSERT_EQ(first.shown.height, 600U);
    const WindowImage &shown = first.shown;
    // The clear colour around the scene; the lit, textured cube in the middle and the sprite on
    // the left cover their places; the label at the top right holds its white text.
    EXPECT_EQ(countPixels(shown, 0, 560, 40, 40, isClearColour), 1600);
    EXPECT_EQ(countPixels(shown, 760, 0, 40, 40, isClearColour), 1600);
    EXPECT_EQ(countPixels(shown, 380, 230, 60, 60, isClearColour), 0);
    EXPECT_EQ(countPixels(shown, 90, 160, 40, 40, isClearColour), 0);
    const int white = countPixels(shown, 520, 80, 220, 50, [](const uint8_t *p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; });
    EXPECT_GT(white, 100);
    // Lit by one light, the cube's faces are not all equally bright.
    EXPECT_GT(countPixels(shown, 310, 150, 200, 220, [](const uint8_t *p) { return p[0] + p[1] + p[2] < 200; }), 200);

    const BundleRun second = runOnce(dir, server.url("/status/200"));
    EXPECT_THAT(second.log, HasSubstr("first-bundle: start 2"));
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace ox::test
