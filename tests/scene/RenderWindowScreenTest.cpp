// Render windows on an SDL window of the X server of the run (Xvfb in CI), through the root, on
// the Metal device; skipped where there is no display.

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>

#include "base/EventBus.h"
#include "core/CoreEvents.h"
#include "core/Root.h"
#include "layers/metal/LayerValidation.h"
#include "layers/metal/MetalTesting.h"
#include "platform/linux/MacPlatform.h"
#include "gfx/base/GFXFramebuffer.h"
#include "gfx/metal/MTLDevice.h"
#include "gfx/metal/MTLSwapchain.h"
#include "gfx/support/ClearFrame.h"
#include "scene/RenderWindow.h"
#include "scene/SystemWindowDoubles.h"
#include "support/WindowPixels.h"

// Last: X11's macros (None, Always) clash with names above.
#include <SDL.h>
#include <SDL_syswm.h>

namespace ox::scene {
namespace {

constexpr uint32_t WINDOW_ID = 1;

class RenderWindowScreenTest : public testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        startLayerValidation();
        if (HasFatalFailure()) return;
        readbackLock = std::make_unique<ox::test::WindowReadbackLock>();
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        sdl = true;
        sdlWindow = SDL_CreateWindow("render window", 0, 0, 64, 48, SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
        ASSERT_TRUE(sdlWindow) << SDL_GetError();
        SDL_PumpEvents();

        device = new gfx::OXMTLDevice();
        ASSERT_TRUE(device->initialize(gfx::DeviceInfo{}));
        saved = services::renderServices();
        services::renderServices().newRenderWindow = [] { return new RenderWindow(); };
        SDL_SysWMinfo wm;
        SDL_VERSION(&wm.version);
        ASSERT_TRUE(SDL_GetWindowWMInfo(sdlWindow, &wm) && wm.subsystem == SDL_SYSWM_X11);
        manager->add(WINDOW_ID, static_cast<ISystemWindow::WindowHandle>(wm.info.x11.window), Size{64.0F, 48.0F});
        platform = std::make_unique<MacPlatform>();
        platform->registerInterface(manager);
        root = std::make_unique<Root>(device);
        root->initialize(nullptr);
        window = static_cast<RenderWindow *>(root->getMainWindow());
        ASSERT_NE(window, nullptr);
        swapchain = static_cast<gfx::OXMTLSwapchain *>(window->getSwapchain());
        ASSERT_NE(swapchain, nullptr);
    }
    void TearDown() override {
        window = nullptr;
        if (root) root->destroyWindows();
        root.reset();
        platform.reset();
        services::renderServices() = saved;
        if (device) {
            device->destroy();
            delete device;
        }
        if (sdlWindow) SDL_DestroyWindow(sdlWindow);
        if (sdl) SDL_Quit();
        readbackLock.reset();
        EXPECT_EQ(mtl::testing::validationMessageCount(), 0U) << mtl::testing::lastValidationMessage();
    }

    // One frame clearing the window through its own render pass and framebuffer; false when the
    // swapchain had no drawable to clear.
    bool presentCleared(const gfx::Color &color) {
        SDL_PumpEvents();
        gfx::Swapchain *const swapchains[] = {swapchain};
        return gfx::test::clearFrame(device, swapchains, 1, color, [this]() -> gfx::Framebuffer * {
            return swapchain->currentDrawable() ? window->getFramebuffer() : nullptr;
        });
    }

    // The window's centre pixel once the X server shows `rgb`, asked a bounded number of times.
    std::array<uint8_t, 3> centreBecomes(std::array<uint8_t, 3> rgb) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(sdlWindow, &info)) return {};
        std::array<uint8_t, 3> centre{};
        for (int attempt = 0; attempt < 50 && centre != rgb; ++attempt) {
            if (attempt > 0) SDL_Delay(20);
            centre = ox::test::windowCentrePixel(info.info.x11.window);
        }
        return centre;
    }

    std::unique_ptr<ox::test::WindowReadbackLock> readbackLock;
    bool sdl{false};
    SDL_Window *sdlWindow{nullptr};
    gfx::OXMTLDevice *device{nullptr};
    services::RenderServices saved;
    std::shared_ptr<test::ListedWindowManager> manager{std::make_shared<test::ListedWindowManager>()};
    std::unique_ptr<MacPlatform> platform;
    std::unique_ptr<Root> root;
    RenderWindow *window{nullptr};
    gfx::OXMTLSwapchain *swapchain{nullptr};
};

TEST_F(RenderWindowScreenTest, AResizedSwapchainWindowReportsTheSwapchainsSize) {
    EXPECT_EQ((std::pair{window->getWidth(), window->getHeight()}), (std::pair{64U, 48U}));
    ASSERT_EQ(window->getColorTextures().size(), 1U);
    EXPECT_EQ(window->getColorTextures()[0], swapchain->getColorTexture());
    SDL_SetWindowSize(sdlWindow, 96, 40);
    root->resize(96, 40, WINDOW_ID);
    EXPECT_EQ((std::pair{window->getWidth(), window->getHeight()}), (std::pair{swapchain->getWidth(), swapchain->getHeight()}));
    EXPECT_EQ((std::pair{window->getWidth(), window->getHeight()}), (std::pair{96U, 40U}));
    EXPECT_EQ(window->getFramebuffer()->getDepthStencilTexture()->getWidth(), 96U);
    ASSERT_TRUE(presentCleared({0, 0, 1, 1}));
    EXPECT_EQ(centreBecomes({0, 0, 255}), (std::array<uint8_t, 3>{0, 0, 255}));
}

// The platform's window events reach the render window through the root: the surface goes down
// and comes back on the same system window, and frames reach the screen again.
TEST_F(RenderWindowScreenTest, ASurfaceDestroyAndResumeCycleKeepsPresenting) {
    ASSERT_TRUE(presentCleared({1, 0, 0, 1}));
    EXPECT_EQ(centreBecomes({255, 0, 0}), (std::array<uint8_t, 3>{255, 0, 0}));

    gfx::Framebuffer *before = window->getFramebuffer();
    event::broadcast<events::WindowDestroy>(WINDOW_ID);
    EXPECT_EQ(swapchain->mtlLayer(), nullptr);
    EXPECT_EQ(swapchain->getWindowHandle(), nullptr);
    EXPECT_FALSE(presentCleared({0, 0, 1, 1})) << "no surface, no drawable: the frame is skipped";
    EXPECT_EQ(window->getFramebuffer(), before) << "the window keeps its framebuffer while the surface is down";

    event::broadcast<events::WindowRecreated>(WINDOW_ID + 1);
    EXPECT_EQ(swapchain->mtlLayer(), nullptr) << "another window's resume changes nothing";
    event::broadcast<events::WindowRecreated>(WINDOW_ID);
    ASSERT_NE(swapchain->mtlLayer(), nullptr);
    EXPECT_NE(window->getFramebuffer(), before);
    for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(presentCleared({0, 1, 0, 1})) << frame;
    EXPECT_EQ(centreBecomes({0, 255, 0}), (std::array<uint8_t, 3>{0, 255, 0}));
}

} // namespace
} // namespace ox::scene
