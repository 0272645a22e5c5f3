// The root over real SDL windows and the no-op device (run under an X server, xvfb-run in CI).
#include <gtest/gtest.h>

#include <memory>

#include "core/Root.h"
#include "core/scene-graph/ServiceDoubles.h"
#include "platform/interfaces/modules/ISystemWindowManager.h"
#include "platform/linux/MacPlatform.h"
#include "gfx/empty/EmptyDevice.h"

namespace ox {
namespace {

TEST(RootWindowTest, HundredFramesOnTheNoOpDeviceThenDestroyAndResize) {
    test::Journal journal;
    test::InstalledServices services{journal};
    auto platform = std::make_unique<MacPlatform>();
    if (platform->init() != 0) GTEST_SKIP() << "no display for SDL windows";
    auto *device = new gfx::EmptyDevice();
    ASSERT_TRUE(device->initialize(gfx::DeviceInfo{}));
    {
        ISystemWindowInfo info;
        info.title = "root test";
        info.width = 320;
        info.height = 200;
        info.flags = 548;
        ASSERT_EQ(Root::createSystemWindow(info), 1U);
        Root root(device);
        root.initialize(nullptr);
        auto *window = static_cast<test::FakeRenderWindow *>(root.getMainWindow());
        ASSERT_NE(window, nullptr);
        ASSERT_NE(window->getSwapchain(), nullptr);
        EXPECT_EQ(window->getSwapchain()->getWindowHandle(),
                  reinterpret_cast<void *>(platform->getInterface<ISystemWindowManager>()->getWindow(1)->getWindowHandle()));
        ASSERT_TRUE(root.setRenderPipeline(new test::FakeClassicPipeline(journal, false)));
        window->cameras.emplace_back(new test::FakeCamera("main", 0));
        int presented = 0;
        root.on<RootEvent::AfterPresent>([&](Root *) { ++presented; });
        for (int frame = 1; frame <= 100; ++frame) {
            root.frameSync();
            root.frameMove(1.0F / 60, frame);
        }
        EXPECT_EQ(presented, 100);
        EXPECT_NEAR(root.getFps(), 60U, 1U); // float sums of 1/60 reach 1 s at frame 60 or 61

        root.destroy();
        EXPECT_TRUE(device->getSwapchains().empty());
        root.resize(640, 400, 1); // reaches the window, which no longer has a swapchain
        root.frameMove(1.0F / 60, 101);
        EXPECT_EQ(presented, 100);
    }
    device->destroy();
    delete device;
}

} // namespace
} // namespace ox
