#include "MetalFixture.h"

#include "layers/metal/MetalRender.h"
#include "layers/metal/QuartzCore.h"
#include "support/WindowPixels.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdio>
#include <memory>

namespace {

// A window on the X server of the test run (Xvfb in CI); skipped where there is none.
class MetalWindowTest : public MetalTest {
protected:
    void SetUp() override {
        MetalTest::SetUp();
        if (HasFatalFailure()) return;
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        // The X server, not whichever video driver SDL would try first.
        readbackLock = std::make_unique<ox::test::WindowReadbackLock>();
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        sdl = true;
        window = SDL_CreateWindow("metal layer", 0, 0, 64, 48, SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
        ASSERT_TRUE(window) << SDL_GetError();
        layer = ca::MetalLayer::layerForWindow(device.get(), window);
        ASSERT_TRUE(layer);
        layer->setDisplaySyncEnabled(false);
    }
    void TearDown() override {
        layer = nullptr;
        if (window) SDL_DestroyWindow(window);
        if (sdl) SDL_Quit();
        readbackLock.reset();
        MetalTest::TearDown();
    }

    bool presentFrame(mtl::ClearColor color) {
        mtl::Ref<ca::MetalDrawable> drawable = layer->nextDrawable();
        if (drawable) presentCleared(queue.get(), drawable.get(), color);
        return drawable != nullptr;
    }

    // The window's centre pixel as the X server has it, read with xwd (R, G, B).
    std::array<uint8_t, 3> windowCentre() {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
        return ox::test::windowCentrePixel(info.info.x11.window);
    }

    std::unique_ptr<ox::test::WindowReadbackLock> readbackLock;
    bool sdl{false};
    SDL_Window *window{nullptr};
    mtl::Ref<ca::MetalLayer> layer;
};

TEST_F(MetalWindowTest, SixtyFramesReachTheWindow) {
    for (int frame = 0; frame < 60; ++frame) {
        SDL_PumpEvents();
        double t = frame / 59.0;
        ASSERT_TRUE(presentFrame({1.0 - t, 0.5 * t, t, 1})) << "frame " << frame;
    }
    // The X server shows the last frame once the present has gone through: asked a bounded
    // number of times.
    std::array<uint8_t, 3> centre{};
    for (int attempt = 0; attempt < 50; ++attempt) {
        centre = windowCentre();
        if (centre == std::array<uint8_t, 3>{0, 128, 255}) break;
        SDL_Delay(20);
    }
    EXPECT_EQ(centre, (std::array<uint8_t, 3>{0, 128, 255}));
}

TEST_F(MetalWindowTest, DrawablesFollowAResizeWhilePresenting) {
    ASSERT_TRUE(presentFrame({1, 0, 0, 1}));
    SDL_SetWindowSize(window, 96, 40);
    bool resized = false;
    for (int frame = 0; frame < 200 && !resized; ++frame) {
        SDL_PumpEvents();
        mtl::Ref<ca::MetalDrawable> drawable = layer->nextDrawable();
        ASSERT_TRUE(drawable);
        resized = drawable->texture()->width() == 96 && drawable->texture()->height() == 40;
        presentCleared(queue.get(), drawable.get(), {0, 0, 1, 1});
    }
    EXPECT_TRUE(resized);
}

TEST_F(MetalWindowTest, DrawablesDroppedWithoutPresentDoNotRunTheWindowDry) {
    for (int frame = 0; frame < 10; ++frame) {
        SDL_PumpEvents();
        EXPECT_TRUE(layer->nextDrawable()) << "frame " << frame;
    }
    EXPECT_TRUE(presentFrame({1, 1, 1, 1}));
}

TEST_F(MetalWindowTest, AHiddenWindowSkipsFramesWithoutWaiting) {
    ASSERT_TRUE(presentFrame({0, 1, 0, 1}));
    SDL_HideWindow(window);
    SDL_PumpEvents();
    auto start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < 10; ++frame) EXPECT_FALSE(layer->nextDrawable());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    SDL_ShowWindow(window);
    SDL_PumpEvents();
    EXPECT_TRUE(presentFrame({0, 0, 1, 1}));
}

} // namespace
