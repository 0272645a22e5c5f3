// Script names windows by the ids native code issued for them: a swapchain script makes on the
// main window shows its frames there (X server: Xvfb in CI); numbers native code never issued
// name no window.
#include <gmock/gmock.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/IssuedHandles.h"
#include "bindings/auto/GfxScriptTest.h"
#include "platform/PlatformFixture.h"
#include "platform/linux/modules/SystemWindow.h"
#include "support/WindowPixels.h"

namespace ox::test {
namespace {

using ::testing::HasSubstr;

constexpr const char *REFUSED = "[warn] failed to convert to void *";

// The platform with a real 64 x 48 main window, and script on the Metal device.
class GfxMainWindow : public GfxScriptTest {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        readbackLock = std::make_unique<WindowReadbackLock>();
        platform = std::make_unique<MacPlatform>();
        ASSERT_EQ(platform->init(), 0);
        window = createShownWindow(platform.get(), "script window", 64, 48);
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(window->getWindowId(), ISystemWindow::MAIN_WINDOW_ID);
        useMetal = true;
        detach = false;
        GfxScriptTest::SetUp();
        eval("var win = jsb.ISystemWindowManager.getInstance().getWindow(1);");
    }
    void TearDown() override {
        if (!platform) return;
        GfxScriptTest::TearDown();
        platform.reset();
        readbackLock.reset();
    }
    std::unique_ptr<WindowReadbackLock> readbackLock;
    std::unique_ptr<MacPlatform> platform;
    ISystemWindow *window{nullptr};
};

TEST_F(GfxMainWindow, AScriptSwapchainOnTheMainWindowPresents) {
    const auto xid = static_cast<unsigned long>(window->getWindowHandle());
    // Script sees the issued id, not the X window.
    EXPECT_EQ(text("win.getWindowHandle()"), std::to_string(ox::handleId(reinterpret_cast<void *>(xid))));
    EXPECT_NE(text("win.getWindowHandle()"), std::to_string(xid));
    const auto made = logOf(R"(
        var sc = device.createSwapchain({windowId: 1, windowHandle: win.getWindowHandle(), width: 64, height: 48});
        var rp = device.createRenderPass({colorAttachments: [{format: sc.colorTexture.format, loadOp: 1, storeOp: 0}]});
        var fbo = device.createFramebuffer({renderPass: rp, colorTextures: [sc.colorTexture]});
        function frame() {
            device.acquire([sc]);
            const cmd = device.commandBuffer;
            cmd.begin();
            cmd.beginRenderPass(rp, fbo, {x: 0, y: 0, width: 64, height: 48}, [{x: 1, y: 0, z: 1, w: 1}], 1, 0);
            cmd.endRenderPass();
            cmd.end();
            device.flushCommands([cmd]);
            device.queue.submit([cmd]);
            device.present();
        }
    )");
    EXPECT_THAT(made, Not(HasSubstr("ERROR"))) << made;
    ASSERT_EQ(text("sc.getWindowHandle() === BigInt(win.getWindowHandle()) && sc.width"), "64");
    std::array<uint8_t, 3> shown{};
    for (int i = 0; i < 60 && shown != std::array<uint8_t, 3>{255, 0, 255}; ++i) {
        eval("frame();");
        platform->pollEvent();
        if (i >= 2) shown = windowCentrePixel(xid);
    }
    EXPECT_EQ(shown, (std::array<uint8_t, 3>{255, 0, 255}));
}

TEST_F(GfxMainWindow, NumbersNativeCodeDidNotIssueNameNoWindow) {
    const auto xid = static_cast<unsigned long>(window->getWindowHandle());
    const std::string made = "device.getSwapchains().length";
    const std::string before = text(made.c_str());
    for (const std::string &bad : {std::to_string(xid), std::string("win.getWindowHandle() + 1000"),
                                   std::string("-win.getWindowHandle()"), std::string("win.getWindowHandle() + 0.5"),
                                   std::string("win"), std::string("String(win.getWindowHandle())")}) {
        const auto log = logOf(("var sc = device.createSwapchain({windowId: 1, windowHandle: " + bad + "})").c_str());
        EXPECT_THAT(log, HasSubstr(REFUSED)) << bad;
        EXPECT_EQ(text("String(sc)"), "undefined") << bad;
    }
    EXPECT_EQ(text(made.c_str()), before);

    // A window's id stops naming it once the window is gone.
    auto other = std::make_unique<SystemWindow>(9, nullptr);
    ASSERT_TRUE(other->createWindow("other", 8, 8, static_cast<int>(WindowFlags::HIDDEN)));
    const uint64_t id = ox::handleId(reinterpret_cast<void *>(other->getWindowHandle()));
    ASSERT_NE(id, 0U);
    const std::string swapchainInfo = "new gfx.SwapchainInfo().windowHandle = " + std::to_string(id);
    EXPECT_THAT(logOf(swapchainInfo.c_str()), Not(HasSubstr(REFUSED)));
    other.reset();
    EXPECT_THAT(logOf(swapchainInfo.c_str()), HasSubstr(REFUSED));
}

} // namespace
} // namespace ox::test
