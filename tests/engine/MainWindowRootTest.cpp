// A game that makes a root of its own and initialises it, as script does before its first frame:
// the root's render window draws into the main window the program opened, whose one swapchain the
// root's frame acquires and presents.
#include "MainWindowFixture.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "base/EngineEvents.h"
#include "base/threading/MessageQueue.h"
#include "core/Root.h"
#include "core/scene-graph/Node.h"
#include "gfx/agent/DeviceAgent.h"
#include "gfx/base/GFXSwapchain.h"
#include "layers/metal/MetalTesting.h"
#include "renderer/pipeline/classic/ClassicPipelineAdapter.h"
#include "renderer/pipeline/forward/ForwardPipeline.h"
#include "scene/Camera.h"
#include "scene/RenderScene.h"
#include "support/CaptureStdout.h"
#include "support/WindowPixels.h"

namespace ox::test {
namespace {

constexpr std::array<uint8_t, 3> CLEAR_RGB{32, 160, 224};

// What the render thread logged is in the log once the work queued so far has run there.
void settleRenderThread() {
    if (auto *agent = dynamic_cast<gfx::DeviceAgent *>(gfx::Device::getInstance())) agent->getMessageQueue()->kickAndWait();
}

// The root, its forward pipeline, a scene and a camera that clears the root's main window, made
// before the engine's first tick; each tick then runs the root's frame, as a game tick does.
class GameRoot {
public:
    GameRoot() : _root(gfx::Device::getInstance()) {
        _root.initialize(nullptr);
        window = _root.getMainWindow();
        if (!window) return;
        auto *forward = new pipeline::ForwardPipeline();
        if (!forward->initialize({}) || !_root.setRenderPipeline(new pipeline::ClassicPipelineAdapter(forward))) return;
        _camera = new scene::Camera(gfx::Device::getInstance());
        scene::ICameraInfo info;
        info.name = "game";
        info.node = _node;
        info.projection = scene::CameraProjection::ORTHO;
        info.window = window;
        _camera->initialize(info);
        _camera->attachToScene(dynamic_cast<scene::RenderScene *>(_root.createScene({})));
        _camera->clearFlag = static_cast<gfx::ClearFlagBit>(7); // colour, depth and stencil
        _camera->clearColor = {CLEAR_RGB[0] / 255.F, CLEAR_RGB[1] / 255.F, CLEAR_RGB[2] / 255.F, 1.F};
        _camera->enabled = true;
        _frames.bind([this](float) { _root.frameMove(1.F / 60.F, ++_frame); });
    }
    ~GameRoot() {
        _frames.reset();
        if (_camera) _camera->destroy();
    }
    bool ready() const { return _camera != nullptr; }

    services::RenderWindow *window{nullptr};

private:
    Root _root;
    IntrusivePtr<Node> _node{new Node()};
    IntrusivePtr<scene::Camera> _camera;
    event::Listener<events::Tick> _frames;
    int32_t _frame{0};
};

// One swapchain on the window, one image acquired and one presented a frame, and from the first
// frame that shows the camera's colour every later one shows it too: no frame of another,
// undrawn swapchain on the same window comes between.
TEST_F(MainWindowTest, AGamesOwnRootShowsEachFrameOnceOnTheProgramsSwapchain) {
    gfx::Swapchain *programs = engine->getMainSwapchain();
    ASSERT_NE(programs, nullptr);
    gfx::Device *device = gfx::Device::getInstance();
    // The first frames wait for the pipeline's shaders (seconds on a loaded machine): the window
    // is read until it shows the colour, then for as many frames again.
    constexpr int SHOWN_FRAMES = 30;
    constexpr int FRAME_LIMIT = 300;
    auto game = std::make_unique<GameRoot>();
    ASSERT_TRUE(game->ready());
    EXPECT_EQ(game->window->getSwapchain(), programs);
    EXPECT_EQ(device->getSwapchains().size(), 1U);
    const mtl::testing::WindowImageCounts before = mtl::testing::windowImageCounts();
    const auto xid = static_cast<unsigned long>(window->getWindowHandle());
    int frames = 0, shownFrom = -1;
    std::vector<int> unshown;
    while (frames < FRAME_LIMIT && (shownFrom < 0 || frames < shownFrom + SHOWN_FRAMES)) {
        platform->pollEvent();
        engine->tick();
        const bool shown = windowCentrePixel(xid) == CLEAR_RGB;
        if (shown && shownFrom < 0) shownFrom = frames;
        if (!shown && shownFrom >= 0) unshown.push_back(frames);
        ++frames;
    }
    EXPECT_EQ(device->getSwapchains().size(), 1U);
    // Every frame's work, presents included, is done once the engine has gone.
    game.reset();
    engine.reset();
    const mtl::testing::WindowImageCounts after = mtl::testing::windowImageCounts();
    EXPECT_EQ(after.acquired - before.acquired, static_cast<uint64_t>(frames));
    EXPECT_EQ(after.presented - before.presented, static_cast<uint64_t>(frames));
    EXPECT_GE(shownFrom, 0);
    EXPECT_EQ(unshown, std::vector<int>{});
}

// The window's swapchain failing is said once, by the one swapchain the window has, and the frames
// go on; the root gives the swapchain back to the program when it ends.
TEST_F(MainWindowTest, AGamesOwnRootMeetsAFailingWindowSwapchainOnce) {
    gfx::Swapchain *programs = engine->getMainSwapchain();
    ASSERT_NE(programs, nullptr);
    std::string log;
    {
        mtl::testing::setFailure(mtl::testing::FailurePoint::SwapchainCreation, true);
        log = captureStdout([&] {
            GameRoot game;
            ASSERT_TRUE(game.ready());
            for (int frame = 0; frame < 5; ++frame) {
                platform->pollEvent();
                engine->tick();
            }
            settleRenderThread();
        });
        mtl::testing::setFailure(mtl::testing::FailurePoint::SwapchainCreation, false);
    }
    size_t reports = 0;
    for (size_t at = log.find("cannot create a swapchain"); at != std::string::npos;
         at = log.find("cannot create a swapchain", at + 1)) {
        ++reports;
    }
    EXPECT_EQ(reports, 1U) << log;
    // Back with the program, which shows frames in the window again.
    EXPECT_EQ(engine->getMainSwapchain(), programs);
    EXPECT_EQ(gfx::Device::getInstance()->getSwapchains().size(), 1U);
    const std::string after = captureStdout([&] {
        for (int frame = 0; frame < 3; ++frame) engine->tick();
        settleRenderThread();
    });
    EXPECT_NE(after.find("the window gives drawables again"), std::string::npos) << after;
}

} // namespace
} // namespace ox::test
