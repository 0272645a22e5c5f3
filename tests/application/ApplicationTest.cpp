#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "application/ApplicationManager.h"
#include "application/BaseGame.h"
#include "application/Game.h"
#include "base/EngineEvents.h"
#include "base/EngineServices.h"
#include "script/jswrapper/v8/AutoHandleScope.h"
#include "script/jswrapper/v8/Object.h"
#include "script/jswrapper/v8/ScriptEngine.h"
#include "script/jswrapper/v8/Value.h"
#include "platform/PlatformFixture.h"
#include "engine/Engine.h"
#include "platform/EngineEvents.h"
#include "platform/interfaces/modules/ISystemWindowManager.h"
#include "platform/linux/modules/SystemWindow.h"
#include "support/CaptureStdout.h"
#include "support/LoadedLibraries.h"
#include "support/StubApplication.h"
// Last: the X11 headers it pulls in define macros that clash with names above.
#include <SDL2/SDL_syswm.h>

namespace ox::test {
namespace {

// A game whose settings the test chooses and whose outward calls it records.
class TestGame : public BaseGame {
public:
    WindowInfo &window() { return _windowInfo; }
    DebuggerInfo &debugger() { return _debuggerInfo; }

    bool setDebugIpAndPort(const std::string &address, uint32_t port, bool wait) override {
        debuggerCalls.push_back(address + ":" + std::to_string(port) + (wait ? " wait" : ""));
        engineInitedAtDebuggerSetup = _engine->isInited();
        return true;
    }
    bool runScript(const std::string &path) override {
        scripts.push_back(path);
        return true;
    }
    void onStart() override { calls.push_back("start"); }
    void onPause() override { calls.push_back("pause"); }
    void onResume() override { calls.push_back("resume"); }
    void onClose() override { calls.push_back("close"); }

    std::vector<std::string> debuggerCalls;
    bool engineInitedAtDebuggerSetup{true};
    std::vector<std::string> scripts;
    std::vector<std::string> calls;
};

class ApplicationTest : public PlatformTest {
protected:
    void TearDown() override {
        ApplicationManager::getInstance()->releaseAllApplications();
        PlatformTest::TearDown();
    }

    std::shared_ptr<TestGame> createGame(int argc = 0, const char **argv = nullptr) {
        return std::static_pointer_cast<TestGame>(ApplicationManager::getInstance()->createApplication<TestGame>(argc, argv));
    }
    SystemWindow *mainWindow() {
        auto *manager = platform->getInterface<ISystemWindowManager>();
        return dynamic_cast<SystemWindow *>(manager->getWindow(1));
    }
};

TEST_F(ApplicationTest, RegistryKeepsTheCurrentApplicationAndItsArguments) {
    const char *argv[] = {"prog", "--frames", "12"};
    auto app = createGame(3, argv);
    EXPECT_EQ(ApplicationManager::getInstance()->getCurrentApp(), app);
    EXPECT_EQ(app->getArguments(), (std::vector<std::string>{"prog", "--frames", "12"}));
    EXPECT_NE(app->getEngine(), nullptr);
    app.reset();
    ApplicationManager::getInstance()->releaseAllApplications();
    EXPECT_EQ(ApplicationManager::getInstance()->getCurrentApp(), nullptr);
}

// The areas below the application reach it only through what the registry installs; every
// entry answers for the application current when it is called.
class RecordingApplication : public SchedulerApplication {
public:
    int init() override {
        calls.push_back("init");
        return 7;
    }
    int restart() override {
        calls.push_back("restart");
        return 0;
    }
    void close() override { calls.push_back("close"); }
    std::vector<std::string> getArguments() const override { return {"prog", "--frames", "3"}; }

    std::vector<std::string> calls;
};

TEST(ApplicationRegistryTest, EngineServicesFollowTheCurrentApplicationUntilItIsReleased) {
    auto *registry = ApplicationManager::getInstance();
    registry->releaseAllApplications();
    auto first = std::static_pointer_cast<RecordingApplication>(registry->createApplication<RecordingApplication>(0, nullptr));
    EXPECT_EQ(engineScheduler(), first->engine->scheduler);
    EXPECT_EQ(BaseEngine::getCurrent(), first->engine);

    const EngineServices services = engineServices();
    ASSERT_TRUE(services.arguments && services.restart && services.close && services.initAgain &&
                services.releaseApplications);
    EXPECT_EQ(services.arguments(), (std::vector<std::string>{"prog", "--frames", "3"}));
    services.restart();
    services.close();
    EXPECT_EQ(services.initAgain(), 7);
    EXPECT_EQ(first->calls, (std::vector<std::string>{"restart", "close", "init"}));

    auto second = std::static_pointer_cast<RecordingApplication>(registry->createApplication<RecordingApplication>(0, nullptr));
    EXPECT_EQ(engineScheduler(), second->engine->scheduler);
    EXPECT_EQ(BaseEngine::getCurrent(), second->engine);
    services.restart();
    EXPECT_EQ(second->calls, (std::vector<std::string>{"restart"}));

    std::weak_ptr<RecordingApplication> watched = first;
    first.reset();
    second.reset();
    services.releaseApplications();
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(engineScheduler(), nullptr);
    EXPECT_EQ(BaseEngine::getCurrent(), nullptr);
    EXPECT_TRUE(engineServices().arguments().empty());
    EXPECT_EQ(engineServices().initAgain(), -1);
}

TEST_F(ApplicationTest, WindowDefaultsFillOnlyWhatIsUnset) {
    struct Case {
        const char *name;
        int32_t x, y, width, height, flags;
        int expectX, expectY, expectWidth, expectHeight;
        uint32_t sdlFlagsSet;
    };
    const Case cases[] = {
        {"nothing set", -1, -1, -1, -1, -1, 0, 0, 800, 600, SDL_WINDOW_RESIZABLE},
        {"width only", -1, -1, 1024, -1, -1, 0, 0, 1024, 600, SDL_WINDOW_RESIZABLE},
        {"flags 0 kept", 10, 20, 300, 200, 0, 10, 20, 300, 200, 0},
    };
    for (const auto &c : cases) {
        makePlatform();
        auto app = createGame();
        app->window() = {"defaults", c.x, c.y, c.width, c.height, c.flags};
        ASSERT_EQ(app->init(), 0) << c.name;
        SystemWindow *window = mainWindow();
        ASSERT_NE(window, nullptr) << c.name;
        int w = 0, h = 0, x = -1, y = -1;
        SDL_GetWindowSize(window->getSDLWindow(), &w, &h);
        SDL_GetWindowPosition(window->getSDLWindow(), &x, &y);
        EXPECT_EQ(w, c.expectWidth) << c.name;
        EXPECT_EQ(h, c.expectHeight) << c.name;
        EXPECT_EQ(x, c.expectX) << c.name;
        EXPECT_EQ(y, c.expectY) << c.name;
        EXPECT_EQ(SDL_GetWindowFlags(window->getSDLWindow()) & SDL_WINDOW_RESIZABLE, c.sdlFlagsSet) << c.name;
        app.reset();
        ApplicationManager::getInstance()->releaseAllApplications();
    }
}

TEST_F(ApplicationTest, StartUpOrderDebuggerThenEngineThenScripts) {
    auto app = createGame();
    app->debugger().enabled = true;
    app->debugger().port = 7000;
    app->debugger().address = "127.0.0.1";
    ASSERT_EQ(app->init(), 0);
    EXPECT_EQ(app->debuggerCalls, (std::vector<std::string>{"127.0.0.1:7000"}));
    EXPECT_FALSE(app->engineInitedAtDebuggerSetup);
    EXPECT_TRUE(app->getEngine()->isInited());
    EXPECT_EQ(app->scripts, (std::vector<std::string>{"jsb-adapter/web-adapter.js", "main.js"}));
    // The engine's own start signal comes before the application listens.
    EXPECT_TRUE(app->calls.empty());
}

TEST_F(ApplicationTest, StatusChangesBecomeLifecycleCalls) {
    auto app = createGame();
    ASSERT_EQ(app->init(), 0);
    auto engine = app->getEngine();
    for (int status : {1, 2, 3, 4, 7}) {
        engine->emitStatusChange(static_cast<BaseEngine::EngineStatus>(status));
    }
    EXPECT_EQ(app->calls, (std::vector<std::string>{"pause", "resume", "close"}));
}

TEST_F(ApplicationTest, SecondInitKeepsOneListenerAndOneWindow) {
    auto app = createGame();
    ASSERT_EQ(app->init(), 0);
    ASSERT_EQ(app->init(), 0);
    EXPECT_EQ(app->getEngine()->getStatusChangeListenerCount(), 1U);
    EXPECT_EQ(platform->getInterface<ISystemWindowManager>()->getWindows().size(), 1U);
    // The listener of the first init hears the second init's start signal.
    EXPECT_EQ(app->calls, (std::vector<std::string>{"start"}));
}

TEST_F(ApplicationTest, UncaughtExceptionIsLoggedAtErrorLevel) {
    auto app = createGame();
    std::string out = captureStdout([&] { app->handleException("main.js:3", "boom", "at f (main.js:3)"); });
    auto lines = splitLines(out);
    ASSERT_GE(lines.size(), 2U);
    EXPECT_EQ(withoutTime(lines[0]).rfind("[ERROR]: [ERROR] file ", 0), 0U);
    EXPECT_NE(out.find("[ERROR]: \nUncaught Exception:\n - location :  main.js:3\n - msg : boom\n - detail : \n      at f (main.js:3)\n"),
              std::string::npos);
}

// The same report again and again (a script that throws every frame) is counted, not repeated.
TEST_F(ApplicationTest, RepeatedUncaughtExceptionIsCountedOnce) {
    auto app = createGame();
    std::string out = captureStdout([&] {
        for (int i = 0; i < 50; ++i) app->handleException("main.js:3", "boom", "at f (main.js:3)");
        app->handleException("main.js:4", "bang", "at g (main.js:4)");
    });
    auto count = [&](const std::string &text) {
        size_t n = 0;
        for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("Uncaught Exception:"), 2U) << out;
    EXPECT_EQ(count("The uncaught exception above came again 49 more times"), 1U) << out;
    EXPECT_LT(out.find("49 more times"), out.find("msg : bang")) << out;
}

TEST_F(ApplicationTest, GameSetsItsTitleAndWindowPropertiesReachScript) {
    OX_SKIP_WITHOUT_NATIVE_WINDOWS();
    auto app = ApplicationManager::getInstance()->createApplication<Game>(0, nullptr);
    ASSERT_EQ(app->init(), 0);
    SystemWindow *window = mainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(window->getSDLWindow()), "mireth417-desktop");

    se::AutoHandleScope scope;
    se::Value jsb;
    se::Value windowProps;
    se::Value width;
    se::Value height;
    se::Value handle;
    ASSERT_TRUE(se::ScriptEngine::getInstance()->getGlobalObject()->getProperty("jsb", &jsb));
    ASSERT_TRUE(jsb.isObject());
    ASSERT_TRUE(jsb.toObject()->getProperty("window", &windowProps));
    ASSERT_TRUE(windowProps.isObject());
    ASSERT_TRUE(windowProps.toObject()->getProperty("innerWidth", &width));
    ASSERT_TRUE(windowProps.toObject()->getProperty("innerHeight", &height));
    ASSERT_TRUE(windowProps.toObject()->getProperty("windowHandle", &handle));
    EXPECT_EQ(width.toInt32(), 800);
    EXPECT_EQ(height.toInt32(), 600);
    // The X11 window id, as SDL reports it, not the address of a native object.
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    ASSERT_EQ(SDL_GetWindowWMInfo(window->getSDLWindow(), &wm), SDL_TRUE);
    ASSERT_EQ(wm.subsystem, SDL_SYSWM_X11);
    EXPECT_EQ(handle.toUint64(), static_cast<uint64_t>(wm.info.x11.window));
    const std::string check = "String(jsb.window.windowHandle) === '" + std::to_string(wm.info.x11.window) + "'";
    se::Value same;
    ASSERT_TRUE(se::ScriptEngine::getInstance()->evalString(check.c_str(), 0, &same));
    EXPECT_TRUE(same.toBoolean());
}

TEST_F(ApplicationTest, RestartRebuildsTheScriptVMAtTheNextTick) {
    auto app = createGame();
    ASSERT_EQ(app->init(), 0);
    auto engine = std::static_pointer_cast<Engine>(app->getEngine());
    {
        se::AutoHandleScope scope;
        se::ScriptEngine::getInstance()->getGlobalObject()->setProperty("survivor", se::Value(42));
    }
    int restarts = 0;
    event::Listener<events::RestartVM> onRestart([&] { ++restarts; });

    app->restart();
    EXPECT_EQ(restarts, 0); // only requested
    engine->tick();
    EXPECT_EQ(restarts, 1);
    EXPECT_TRUE(engine->isInited());
    EXPECT_TRUE(se::ScriptEngine::getInstance()->isValid());
    {
        se::AutoHandleScope scope;
        se::Value survivor;
        se::ScriptEngine::getInstance()->getGlobalObject()->getProperty("survivor", &survivor);
        EXPECT_TRUE(survivor.isUndefined());
    }
    EXPECT_EQ(app->scripts.size(), 4U); // both start-up scripts ran again
    EXPECT_EQ(engine->getStatusChangeListenerCount(), 1U);
    EXPECT_EQ(platform->getInterface<ISystemWindowManager>()->getWindows().size(), 1U);
    engine->tick();
    EXPECT_EQ(restarts, 1);
}

TEST_F(ApplicationTest, ProgramStartsTicksAndEndsWhenThePlatformExits) {
    uint32_t ticks = 0;
    event::Listener<events::AfterTick> afterTick([&] {
        if (++ticks == 5) {
            platform->exit();
        }
    });
    const char *argv[] = {"mireth417-desktop"};
    EXPECT_EQ(platform->run(1, argv), 0);
    EXPECT_EQ(ticks, 5U);
    // The loop's end released the game and with it the engine and the script VM.
    EXPECT_EQ(ApplicationManager::getInstance()->getCurrentApp(), nullptr);
    EXPECT_EQ(se::ScriptEngine::getInstance(), nullptr);
}

TEST_F(ApplicationTest, SampleGameAnswersInputAndEndsItself) {
    uint32_t ticks = 0;
    event::Listener<events::AfterTick> afterTick([&] {
        if (++ticks != 2) {
            return;
        }
        const Uint32 sdlId = SDL_GetWindowID(mainWindow()->getSDLWindow());
        SDL_Event key{};
        key.type = SDL_KEYDOWN;
        key.key.windowID = sdlId;
        key.key.keysym.sym = SDLK_a;
        SDL_PushEvent(&key);
        SDL_Event click{};
        click.type = SDL_MOUSEBUTTONDOWN;
        click.button.windowID = sdlId;
        click.button.button = SDL_BUTTON_LEFT;
        click.button.x = 10;
        click.button.y = 20;
        SDL_PushEvent(&click);
    });
    const char *argv[] = {"mireth417-desktop", "--frames", "10"};
    int rc = -1;
    std::string out = captureStdout([&] { rc = platform->run(3, argv); });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(ticks, 10U); // the script's exit ends the loop after the tenth frame
    for (const char *line : {"JS: web-adapter ready", "JS: hello: window 800x600", "JS: hello: key 65",
                             "JS: hello: click 0 at 10,20", "JS: hello: 10 frames, exiting"}) {
        EXPECT_NE(out.find(line), std::string::npos) << line;
    }
    // The sample draws no text, makes no request and plays no sound: the libraries behind those
    // are loaded on first use, so they never load here.
    for (const char *library : {"libpango", "libcairo", "libfontconfig", "libcurl", "libopenal"}) {
        EXPECT_FALSE(isLibraryLoaded(library)) << library;
    }
}

} // namespace
} // namespace ox::test
