#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <vector>

#include "PlatformFixture.h"
#include "application/ApplicationManager.h"
#include "platform/interfaces/modules/IAccelerometer.h"
#include "platform/interfaces/modules/IBattery.h"
#include "platform/interfaces/modules/INetwork.h"
#include "platform/interfaces/modules/ISystem.h"
#include "platform/interfaces/modules/ISystemWindowManager.h"
#include "platform/interfaces/modules/IVibrator.h"
#include "support/CaptureStdout.h"
#include "support/StubApplication.h"

// The platform's run calls the program's application entry; each test chooses what it does.
static std::function<int()> gGameMain;
int gameMain(int /*argc*/, const char ** /*argv*/) { return gGameMain ? gGameMain() : 0; }

namespace ox::test {
namespace {

int gAppsDestroyed = 0;

class TrackedApp : public StubApplication {
public:
    ~TrackedApp() override { ++gAppsDestroyed; }
};

TEST_F(PlatformTest, IsTheCurrentPlatformWithItsModulesInOrder) {
    EXPECT_EQ(BasePlatform::getPlatform(), platform.get());
    EXPECT_NE(platform->getInterface<IAccelerometer>(), nullptr);
    EXPECT_NE(platform->getInterface<IBattery>(), nullptr);
    EXPECT_NE(platform->getInterface<INetwork>(), nullptr);
    EXPECT_NE(platform->getInterface<IScreen>(), nullptr);
    EXPECT_NE(platform->getInterface<ISystem>(), nullptr);
    EXPECT_NE(platform->getInterface<ISystemWindowManager>(), nullptr);
    EXPECT_NE(platform->getInterface<IVibrator>(), nullptr);
    EXPECT_EQ(platform->getOSType(), 2);
    EXPECT_EQ(platform->getSdkVersion(), 0);
}

TEST_F(PlatformTest, UnknownModuleTypeIsNotFound) {
    class INothing : public OSInterface {};
    EXPECT_EQ(platform->getInterface<INothing>(), nullptr);
}

TEST_F(PlatformTest, SameModuleTwiceIsWarnedAndKeptOnce) {
    auto battery = std::make_shared<FakeScreen>(3.F);
    platform->registerInterface(battery);
    std::string out = captureStdout([&] { platform->registerInterface(battery); });
    auto lines = splitLines(out);
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(withoutTime(lines[0]), "[WARN]: Duplicate registration interface");
}

TEST_F(PlatformTest, TasksAndFps) {
    platform->runTask(); // nothing set: nothing happens
    int first = 0;
    int second = 0;
    platform->runInPlatformThread([&] { ++first; });
    platform->runInPlatformThread([&] { ++second; });
    platform->runTask();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);

    EXPECT_EQ(platform->getFps(), 60);
    platform->setFps(60);
    EXPECT_EQ(platform->getFps(), 60);
    platform->setFps(30);
    EXPECT_EQ(platform->getFps(), 30);
}

TEST_F(PlatformTest, ExitDuringATickEndsTheLoopAfterItAndReleasesTheApplications) {
    int ticks = 0;
    gAppsDestroyed = 0;
    gGameMain = [] {
        ApplicationManager::getInstance()->createApplication<TrackedApp>(0, nullptr);
        return 0;
    };
    platform->runInPlatformThread([&] {
        ++ticks;
        if (ticks == 3) {
            platform->exit();
            platform->exit(); // a second call changes nothing
        }
    });
    EXPECT_EQ(platform->run(0, nullptr), 0);
    EXPECT_EQ(ticks, 3);
    EXPECT_TRUE(platform->readyToExit());
    EXPECT_EQ(gAppsDestroyed, 1);
    EXPECT_EQ(ApplicationManager::getInstance()->getCurrentApp(), nullptr);
    gGameMain = nullptr;
}

// The process exit code a game asks for; once a failure was asked for, a later plain exit (the
// game's close after a failed capture, say) does not turn it back into success.
TEST_F(PlatformTest, TheFirstFailureAskedForIsTheExitCode) {
    struct Case {
        std::vector<int32_t> asked;
        int32_t exitCode;
    };
    for (const Case &c : {Case{{}, 0}, Case{{2}, 2}, Case{{0, 3}, 3}, Case{{1, 0, 4}, 1}}) {
        makePlatform();
        platform->runInPlatformThread([&] {
            for (int32_t code : c.asked) platform->exitWith(code);
            platform->exit();
        });
        EXPECT_EQ(platform->run(0, nullptr), c.exitCode) << testing::PrintToString(c.asked);
    }
}

// SIGTERM and SIGINT are answered as the window manager's close of the main window: the loop goes
// on until the game, told by the close event, ends it; raised inside a tick, the request shows at
// the next event poll.
TEST_F(PlatformTest, ATerminationSignalClosesTheMainWindow) {
    Recorder<events::WindowEvent, WindowEvent> rec;
    gGameMain = [this] { return createShownWindow(platform.get(), "main", 64, 48) ? 0 : 1; };
    int ticks = 0;
    size_t closesSeen = 0;
    platform->runInPlatformThread([&] {
        ++ticks;
        if (ticks == 2) std::raise(SIGTERM);
        for (; closesSeen < rec.records.size(); ++closesSeen) {
            if (rec.records[closesSeen].type == WindowEvent::Type::CLOSE) platform->exit();
        }
        if (ticks > 1000) platform->exitWith(9);
    });
    EXPECT_EQ(platform->run(0, nullptr), 0);
    EXPECT_EQ(ticks, 3);
    std::vector<WindowEvent> closes;
    for (const WindowEvent &ev : rec.records) {
        if (ev.type == WindowEvent::Type::CLOSE) closes.push_back(ev);
    }
    ASSERT_EQ(closes.size(), 1U);
    EXPECT_EQ(closes[0].windowId, 1U);
    gGameMain = nullptr;
}

// A second signal while the first is answered (the game is slow to close, or ignores it) ends the
// process at once, by the signal's own default action.
TEST_F(PlatformTest, ASecondTerminationSignalEndsTheProcessAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int second : {SIGTERM, SIGINT}) {
        EXPECT_EXIT(
            {
                gGameMain = [] { return 0; };
                platform->runInPlatformThread([second] {
                    std::raise(SIGTERM);
                    std::raise(second);
                });
                platform->run(0, nullptr);
                std::_Exit(0);
            },
            testing::KilledBySignal(second), "");
    }
}

TEST_F(PlatformTest, FailingApplicationEntryEndsRunWithoutLoop) {
    int ticks = 0;
    gGameMain = [] { return 5; };
    platform->runInPlatformThread([&] { ++ticks; });
    EXPECT_EQ(platform->run(0, nullptr), -1);
    EXPECT_EQ(ticks, 0);
    gGameMain = nullptr;
}

TEST_F(PlatformTest, LifecycleCallsAnnounceWindowEventsWithoutWindow) {
    Recorder<events::WindowEvent, WindowEvent> rec;
    platform->onPause();
    platform->onResume();
    platform->onClose();
    ASSERT_EQ(rec.records.size(), 3U);
    EXPECT_EQ(rec.records[0].type, WindowEvent::Type::HIDDEN);
    EXPECT_EQ(rec.records[1].type, WindowEvent::Type::SHOW);
    EXPECT_EQ(rec.records[2].type, WindowEvent::Type::CLOSE);
    for (const auto &r : rec.records) {
        EXPECT_EQ(r.windowId, 0U);
        EXPECT_EQ(r.width, 0);
        EXPECT_EQ(r.height, 0);
    }
}

} // namespace
} // namespace ox::test
