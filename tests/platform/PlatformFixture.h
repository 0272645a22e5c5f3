#pragma once

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "base/EventBus.h"
#include "platform/input/InputEvents.h"
#include "platform/interfaces/modules/IScreen.h"
#include "platform/interfaces/modules/ISystemWindowManager.h"
#include "platform/linux/MacPlatform.h"
#include "support/WindowPixels.h"

namespace ox::test {

// A screen with a chosen pixel ratio, registered ahead of the platform's own.
class FakeScreen : public IScreen {
public:
    explicit FakeScreen(float ratio) : _ratio(ratio) {}
    int32_t getDPI() const override { return 96; }
    float getDevicePixelRatio() const override { return _ratio; }
    Orientation getDeviceOrientation() const override { return Orientation::PORTRAIT; }
    bool isDisplayStats() override { return false; }
    void setDisplayStats(bool) override {}
    void setKeepScreenOn(bool) override {}
    Vec4 getSafeAreaEdge() const override { return Vec4(1.F, 2.F, 3.F, 4.F); }

private:
    float _ratio;
};

// Records every announcement of one bus event type while alive.
template <typename BusEvent, typename Record>
class Recorder {
public:
    Recorder() {
        _listener.bind([this](const Record &record) { records.push_back(record); });
    }
    std::vector<Record> records;

private:
    event::Listener<BusEvent> _listener;
};

// A shown window at the top left of the screen; the first one made is the main window.
inline ISystemWindow *createShownWindow(BasePlatform *platform, const char *title, int width, int height) {
    ISystemWindowInfo info;
    info.title = title;
    info.x = info.y = 0;
    info.width = width;
    info.height = height;
    info.flags = WindowFlags::SHOWN;
    return platform->getInterface<ISystemWindowManager>()->createWindow(info);
}

// SDL's offscreen video driver makes windows without a window system behind them: no X11 window,
// no native handle. Tests of what a native window has skip there (after SDL video is up).
inline bool videoIsOffscreen() {
    const char *driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && std::strcmp(driver, "offscreen") == 0;
}
#define OX_SKIP_WITHOUT_NATIVE_WINDOWS()                                            \
    do {                                                                            \
        if (::ox::test::videoIsOffscreen()) {                                       \
            GTEST_SKIP() << "needs a native window; the video driver is offscreen"; \
        }                                                                           \
    } while (false)

// A fresh platform (SDL video up, no window yet) for each test. Its windows show on the test
// run's X server, so it holds the lock that keeps them from covering a window being read back.
class PlatformTest : public testing::Test {
protected:
    void makePlatform(float pixelRatio = 0.F) {
        platform.reset();
        platform = std::make_unique<MacPlatform>();
        if (pixelRatio > 0.F) {
            platform->registerInterface(std::make_shared<FakeScreen>(pixelRatio));
        }
        ASSERT_EQ(platform->init(), 0);
    }
    void SetUp() override {
        if (std::getenv("DISPLAY")) _displayLock = std::make_unique<WindowReadbackLock>();
        makePlatform();
    }
    void TearDown() override {
        platform.reset();
        _displayLock.reset();
    }

    // Dispatches whatever the window system has queued so far.
    // The window system's own events (show, expose, enter) may come late on a loaded machine:
    // polls until nothing has arrived for a while.
    void drain() {
        const Uint32 start = SDL_GetTicks();
        Uint32 quietSince = start;
        while (SDL_GetTicks() - quietSince < 100 && SDL_GetTicks() - start < 2000) {
            SDL_PumpEvents();
            if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
                platform->pollEvent();
                quietSince = SDL_GetTicks();
            }
            SDL_Delay(2);
        }
    }

    std::unique_ptr<MacPlatform> platform;

private:
    std::unique_ptr<WindowReadbackLock> _displayLock;
};

} // namespace ox::test
