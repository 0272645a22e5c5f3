// The graphics device starts beside the window, the script engine and the start-up scripts: a
// device held back for 300 ms and a start-up script that asks for it while it loads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "application/ApplicationManager.h"
#include "application/BaseGame.h"
#include "script/jswrapper/v8/AutoHandleScope.h"
#include "script/jswrapper/v8/Object.h"
#include "script/jswrapper/v8/ScriptEngine.h"
#include "script/jswrapper/v8/Value.h"
#include "engine/Engine.h"
#include "engine/internal/DeviceStarter.h"
#include "platform/PlatformFixture.h"
#include "gfx/base/DeviceBringUp.h"
#include "gfx/support/RecordingDevice.h"

namespace ox::test {
namespace {

std::atomic<int> gDevicesMade{0};
std::atomic<bool> gScriptsStarted{false};
std::atomic<bool> gScriptsStartedWhileDeviceWasHeld{false};
std::atomic<gfx::test::RecordingDevice *> gDevice{nullptr};
std::atomic<int> gHoldMs{300};

// Held for 300 ms, and further until the start-up scripts began (at most 5 s): a device made
// before the scripts, as a start-up in sequence would, is seen here as never overlapping.
gfx::Device *slowDevice(const gfx::DeviceInfo &info) {
    ++gDevicesMade;
    std::this_thread::sleep_for(std::chrono::milliseconds(gHoldMs.load()));
    for (int i = 0; i < 1000 && !gScriptsStarted.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    gScriptsStartedWhileDeviceWasHeld = gScriptsStarted.load();
    auto *device = new gfx::test::RecordingDevice();
    if (!device->initialize(info)) {
        delete device;
        return nullptr;
    }
    gDevice = device;
    return device;
}

// Its main script asks for the device while it loads.
class DeviceAtLoadGame : public BaseGame {
public:
    bool runScript(const std::string &path) override {
        gScriptsStarted = true;
        scripts.push_back(path);
        if (path != "main.js") return true;
        return se::ScriptEngine::getInstance()->evalString("globalThis.deviceAtLoad = gfx.DeviceManager.create();");
    }
    std::vector<std::string> scripts;
};

class StartupOrderTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        gDevicesMade = 0;
        gScriptsStarted = false;
        gScriptsStartedWhileDeviceWasHeld = false;
        gDevice = nullptr;
        gHoldMs = 300;
        internal::setDeviceFactory(&slowDevice);
    }
    void TearDown() override {
        internal::setDeviceFactory(nullptr);
        internal::setDeviceWaitLimit(0);
        ApplicationManager::getInstance()->releaseAllApplications();
        PlatformTest::TearDown();
    }

    // Starts the game whose main script asks for the device while it loads, and checks that the
    // script and the first frame got the one device made, made once and beside the scripts.
    void expectTheScriptAndTheFirstFrameGetTheOneDevice() {
        auto app = std::static_pointer_cast<DeviceAtLoadGame>(
            ApplicationManager::getInstance()->createApplication<DeviceAtLoadGame>(0, nullptr));
        ASSERT_EQ(app->init(), 0);
        EXPECT_TRUE(gScriptsStartedWhileDeviceWasHeld.load());
        gfx::test::RecordingDevice *device = gDevice.load();
        ASSERT_NE(device, nullptr);

        // The script waited for the device and got the one the engine runs.
        {
            se::AutoHandleScope scope;
            se::Value atLoad;
            ASSERT_TRUE(se::ScriptEngine::getInstance()->getGlobalObject()->getProperty("deviceAtLoad", &atLoad));
            ASSERT_TRUE(atLoad.isObject());
            EXPECT_EQ(atLoad.toObject()->getPrivateData(), device);
        }
        EXPECT_EQ(gfx::Device::getInstance(), device);

        auto engine = std::static_pointer_cast<Engine>(app->getEngine());
        engine->tick();
        // Nothing ran twice: one device, one start, one swapchain on the window, each script once.
        EXPECT_EQ(gDevicesMade.load(), 1);
        EXPECT_EQ(device->log().count("Device.doInit"), 1U);
        EXPECT_EQ(device->log().count("Swapchain.doInit"), 1U);
        EXPECT_EQ(app->scripts, (std::vector<std::string>{"jsb-adapter/web-adapter.js", "main.js"}));
        EXPECT_NE(engine->getMainSwapchain(), nullptr);
        // The first frame acquired the window's image and presented it.
        EXPECT_EQ(device->log().count("Device.acquire"), 1U);
        EXPECT_EQ(device->log().count("Device.present"), 1U);
    }
};

TEST_F(StartupOrderTest, AScriptAskingForTheSlowDeviceAtLoadGetsTheEnginesDeviceAndTheFirstFramePresents) {
    OX_SKIP_WITHOUT_NATIVE_WINDOWS(); // a window without a native surface gets no swapchain
    expectTheScriptAndTheFirstFrameGetTheOneDevice();
}

// The program starts the device before its platform and application exist; the engine takes that
// bring-up over instead of making a second device, and the next engine starts its own.
TEST_F(StartupOrderTest, TheDeviceStartedBeforeTheApplicationIsTheOneItsEngineTakesOver) {
    OX_SKIP_WITHOUT_NATIVE_WINDOWS(); // a window without a native surface gets no swapchain
    Engine::startDeviceEarly();
    Engine::startDeviceEarly();
    expectTheScriptAndTheFirstFrameGetTheOneDevice();
    ApplicationManager::getInstance()->releaseAllApplications();
    EXPECT_EQ(gfx::Device::getInstance(), nullptr);

    gScriptsStarted = true;
    gHoldMs = 0;
    auto engine = std::static_pointer_cast<Engine>(BaseEngine::createEngine());
    engine->startDevice();
    ASSERT_EQ(engine->init(), 0);
    engine->tick();
    EXPECT_EQ(gDevicesMade.load(), 2);
    EXPECT_NE(gfx::Device::getInstance(), nullptr);
}

// The engine's own frames wait for the device when no script asked for it first.
TEST_F(StartupOrderTest, TheFirstFrameWaitsForTheSlowDevice) {
    auto engine = std::static_pointer_cast<Engine>(BaseEngine::createEngine());
    engine->startDevice();
    gScriptsStarted = true;
    ASSERT_EQ(engine->init(), 0);
    engine->tick();
    gfx::test::RecordingDevice *device = gDevice.load();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(gDevicesMade.load(), 1);
    EXPECT_EQ(device->log().count("Device.frameSync"), 1U);
    engine.reset();
    EXPECT_EQ(gfx::Device::getInstance(), nullptr);
}

// A device still not there past the wait limit: frames run without it instead of hanging, and the
// engine takes it over at the first frame after it is made.
TEST_F(StartupOrderTest, FramesGoOnWithoutADeviceLatePastTheLimitAndTakeItOverOnceMade) {
    internal::setDeviceWaitLimit(50);
    gHoldMs = 1500;
    gScriptsStarted = true;
    auto engine = std::static_pointer_cast<Engine>(BaseEngine::createEngine());
    engine->startDevice();
    ASSERT_EQ(engine->init(), 0);
    const auto start = std::chrono::steady_clock::now();
    engine->tick();
    engine->tick();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_EQ(gfx::Device::getInstance(), nullptr);
    EXPECT_EQ(engine->getMainSwapchain(), nullptr);

    while (gfx::DeviceBringUpGate::pending()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    engine->tick();
    gfx::test::RecordingDevice *device = gDevice.load();
    EXPECT_EQ(gfx::Device::getInstance(), device);
    EXPECT_EQ(device->log().count("Device.frameSync"), 1U);
    EXPECT_EQ(gDevicesMade.load(), 1);
}

} // namespace
} // namespace ox::test
