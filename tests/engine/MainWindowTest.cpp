#include "MainWindowFixture.h"

#include <array>
#include <functional>
#include <vector>

#include "base/EngineEvents.h"
#include "core/Root.h"
#include "core/scene-graph/Node.h"
#include "gfx/base/GFXSwapchain.h"
#include "renderer/pipeline/classic/ClassicPipelineAdapter.h"
#include "renderer/pipeline/classic/RenderFlow.h"
#include "renderer/pipeline/forward/ForwardPipeline.h"
#include "scene/Camera.h"
#include "scene/RenderScene.h"
#include "scene/RenderWindow.h"
#include "support/WindowPixels.h"

namespace ox::test {
namespace {

// Fills the main window's image with one colour during each tick and ticks the engine until the
// window shows it (or 100 frames went by); `beforeDraw` runs in the tick first, as script would.
std::array<uint8_t, 3> tickUntilShown(Engine &engine, MacPlatform &platform, ISystemWindow &window,
                                      const std::function<void()> &beforeDraw = {}) {
    gfx::Swapchain *swapchain = engine.getMainSwapchain();
    if (!swapchain) return {};
    const uint32_t width = swapchain->getWidth(), height = swapchain->getHeight();
    const std::array<uint8_t, 4> bgra{224, 160, 32, 255};
    std::vector<uint8_t> pixels(size_t{width} * height * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) std::copy(bgra.begin(), bgra.end(), pixels.begin() + i);
    event::Listener<events::Tick> draw([&](float) {
        if (beforeDraw) beforeDraw();
        gfx::BufferTextureCopy region;
        region.texExtent = {width, height, 1};
        const uint8_t *data = pixels.data();
        gfx::Device::getInstance()->copyBuffersToTexture(&data, swapchain->getColorTexture(), &region, 1);
    });
    const auto xid = static_cast<unsigned long>(window.getWindowHandle());
    std::array<uint8_t, 3> shown{};
    for (int frame = 0; frame < 100 && shown != std::array<uint8_t, 3>{32, 160, 224}; ++frame) {
        platform.pollEvent();
        engine.tick();
        if (frame >= 3) shown = windowCentrePixel(xid); // once a few frames went through
    }
    return shown;
}

// Whatever a frame writes into the main window's image reaches the window.
TEST_F(MainWindowTest, FramesReachTheMainWindow) {
    gfx::Swapchain *swapchain = engine->getMainSwapchain();
    ASSERT_NE(swapchain, nullptr);
    ASSERT_EQ(swapchain->getColorTexture()->getFormat(), gfx::Format::BGRA8);
    EXPECT_EQ(swapchain->getWidth(), 64U);
    EXPECT_EQ(swapchain->getHeight(), 48U);
    EXPECT_EQ(tickUntilShown(*engine, *platform, *window), (std::array<uint8_t, 3>{32, 160, 224}));
}

// A root script drives during the tick with a pipeline and a camera on an off-screen window of its
// own: the main window's image is still the program's, and still presented by it.
TEST_F(MainWindowTest, FramesReachTheMainWindowWhileTheRootDrawsOffScreen) {
    ASSERT_NE(engine->getMainSwapchain(), nullptr);
    engine->tick(); // the engine makes its root
    Root *root = Root::getInstance();
    ASSERT_NE(root, nullptr);
    auto *forward = new pipeline::ForwardPipeline();
    ASSERT_TRUE(forward->initialize({}));
    ASSERT_TRUE(root->setRenderPipeline(new pipeline::ClassicPipelineAdapter(forward)));
    services::RenderWindowInfo info;
    info.width = 16;
    info.height = 16;
    info.renderPassInfo.colorAttachments.push_back({gfx::Format::RGBA8});
    info.renderPassInfo.depthStencilAttachment.format = gfx::Format::DEPTH_STENCIL;
    auto *offScreen = dynamic_cast<scene::RenderWindow *>(root->createWindow(info));
    ASSERT_NE(offScreen, nullptr);
    auto *renderScene = dynamic_cast<scene::RenderScene *>(root->createScene({}));
    IntrusivePtr<Node> cameraNode(new Node());
    IntrusivePtr<scene::Camera> camera(new scene::Camera(gfx::Device::getInstance()));
    scene::ICameraInfo cameraInfo;
    cameraInfo.name = "off-screen";
    cameraInfo.node = cameraNode;
    cameraInfo.projection = scene::CameraProjection::ORTHO;
    cameraInfo.window = offScreen;
    camera->initialize(cameraInfo);
    camera->attachToScene(renderScene);
    camera->enabled = true;
    int rendered = 0;
    const auto shown = tickUntilShown(*engine, *platform, *window, [&] {
        root->frameMove(1.0F / 60.0F, 1);
        rendered += root->getCameraList().empty() ? 0 : 1;
    });
    EXPECT_GT(rendered, 0);
    EXPECT_EQ(shown, (std::array<uint8_t, 3>{32, 160, 224}));
    camera->destroy();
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
