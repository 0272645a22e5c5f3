#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "platform/PlatformFixture.h"
#include "engine/Engine.h"
#include "platform/interfaces/modules/ISystemWindowManager.h"
#include "gfx/base/GFXDevice.h"
#include "support/WindowPixels.h"

namespace ox::test {

// The engine with a real main window on the test run's X server (Xvfb in CI).
class MainWindowTest : public PlatformTest {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        readbackLock = std::make_unique<WindowReadbackLock>();
        PlatformTest::SetUp();
        window = createShownWindow(platform.get(), "main window", 64, 48);
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(window->getWindowId(), ISystemWindow::MAIN_WINDOW_ID);
        engine = std::static_pointer_cast<Engine>(BaseEngine::createEngine());
        ASSERT_EQ(engine->init(), 0);
    }
    void TearDown() override {
        engine.reset();
        gfx::Device::isSupportDetachDeviceThread = true;
        PlatformTest::TearDown();
        readbackLock.reset();
    }

    std::unique_ptr<WindowReadbackLock> readbackLock;
    ISystemWindow *window{nullptr};
    std::shared_ptr<Engine> engine;
};

} // namespace ox::test
