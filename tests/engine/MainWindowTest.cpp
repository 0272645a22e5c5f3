#include "MainWindowFixture.h"

#include <array>
#include <vector>

#include "base/EngineEvents.h"
#include "renderer/gfx-base/GFXSwapchain.h"
#include "support/WindowPixels.h"

namespace ox::test {
namespace {

// Whatever a frame writes into the main window's image reaches the window.
TEST_F(MainWindowTest, FramesReachTheMainWindow) {
    gfx::Swapchain *swapchain = engine->getMainSwapchain();
    ASSERT_NE(swapchain, nullptr);
    ASSERT_EQ(swapchain->getColorTexture()->getFormat(), gfx::Format::BGRA8);
    const uint32_t width = swapchain->getWidth(), height = swapchain->getHeight();
    EXPECT_EQ(width, 64U);
    EXPECT_EQ(height, 48U);

    // Drawn during the script's tick, between the engine's acquire and present.
    const std::array<uint8_t, 4> bgra{224, 160, 32, 255};
    std::vector<uint8_t> pixels(size_t{width} * height * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) std::copy(bgra.begin(), bgra.end(), pixels.begin() + i);
    event::Listener<events::Tick> draw([&](float) {
        gfx::BufferTextureCopy region;
        region.texExtent = {width, height, 1};
        const uint8_t *data = pixels.data();
        gfx::Device::getInstance()->copyBuffersToTexture(&data, swapchain->getColorTexture(), &region, 1);
    });

    const auto xid = static_cast<unsigned long>(window->getWindowHandle());
    std::array<uint8_t, 3> shown{};
    for (int frame = 0; frame < 100 && shown != std::array<uint8_t, 3>{32, 160, 224}; ++frame) {
        platform->pollEvent();
        engine->tick();
        if (frame >= 3) shown = windowCentrePixel(xid); // once a few frames went through
    }
    EXPECT_EQ(shown, (std::array<uint8_t, 3>{32, 160, 224}));
}

} // namespace
} // namespace ox::test

namespace ox::test {
namespace {

TEST_F(MainWindowTest, ResizingTheMainWindowResizesItsSwapchain) {
    gfx::Swapchain *swapchain = engine->getMainSwapchain();
    ASSERT_NE(swapchain, nullptr);
    WindowEvent ev;
    ev.type = WindowEvent::Type::RESIZED;
    ev.windowId = ISystemWindow::MAIN_WINDOW_ID + 1; // another window: not ours
    ev.width = 32;
    ev.height = 24;
    engine->redirectWindowEvent(ev);
    EXPECT_EQ(swapchain->getWidth(), 64U);
    ev.windowId = ISystemWindow::MAIN_WINDOW_ID;
    engine->redirectWindowEvent(ev);
    EXPECT_EQ(swapchain->getWidth(), 32U);
    EXPECT_EQ(swapchain->getDepthStencilTexture()->getHeight(), 24U);
    ev.width = 0; // a minimised window's size: kept
    engine->redirectWindowEvent(ev);
    EXPECT_EQ(swapchain->getWidth(), 32U);
}

} // namespace
} // namespace ox::test
