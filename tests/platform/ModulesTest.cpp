#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "PlatformFixture.h"
#include "platform/interfaces/modules/IAccelerometer.h"
#include "platform/interfaces/modules/IBattery.h"
#include "base/DeferredReleasePool.h"
#include "platform/Device.h"
#include "platform/linux/modules/Screen.h"
#include "platform/linux/modules/System.h"
#include "script/jswrapper/v8/AutoHandleScope.h"
#include "script/jswrapper/v8/ScriptEngine.h"
#include "script/jswrapper/v8/Value.h"
#include "support/CaptureStdout.h"
#include "support/NetworkNamespace.h"

namespace ox::test {
namespace {

TEST(SystemModuleTest, LanguageCodesAndTheirTexts) {
    struct Case {
        const char *code;
        int32_t value;
        const char *text;
    };
    const Case cases[] = {
        {"en", 0, "en"}, {"zh", 1, "zh"}, {"nl", 6, "du"},  {"nb", 13, "no"}, {"hi", 19, "hi"},
        {"sv", 0, "en"}, {"", 0, "en"},   {"NL", 0, "en"},
    };
    for (const auto &c : cases) {
        auto value = ISystem::languageFromCode(c.code);
        EXPECT_EQ(static_cast<int32_t>(value), c.value) << c.code;
        EXPECT_STREQ(ISystem::languageToString(value), c.text) << c.code;
    }
    EXPECT_STREQ(ISystem::languageToString(static_cast<ISystem::LanguageType>(20)), "unknown");
}

TEST(SystemModuleTest, VersionAlwaysHasThreeNumbers) {
    struct Case {
        const char *release;
        const char *version;
    };
    const Case cases[] = {
        {"13.4.1", "13.4.1"}, {"14.0", "14.0.0"}, {"6.1.0-18-amd64", "6.1.0"}, {"5.10", "5.10.0"},
        {"garbage", "0.0.0"}, {nullptr, "0.0.0"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(System::formatSystemVersion(c.release), c.version) << (c.release ? c.release : "null");
    }
    EXPECT_NE(System().getSystemVersion(), "");
}

TEST(SystemModuleTest, LanguageComesFromThePreferredLocale) {
    const char *saved = std::getenv("LANG");
    std::string savedLang = saved ? saved : "";
    unsetenv("LANGUAGE");
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    struct Case {
        const char *lang;
        int32_t value;
        const char *text;
        const char *code;
    };
    const Case cases[] = {
        {"nl_BE.UTF-8", 6, "du", "nl-BE"},
        {"nb_NO.UTF-8", 13, "no", "nb-NO"},
        {"sv_SE.UTF-8", 0, "en", "sv-SE"},
        {"fr", 2, "fr", "fr"},
    };
    System system;
    for (const auto &c : cases) {
        setenv("LANG", c.lang, 1);
        EXPECT_EQ(static_cast<int32_t>(system.getCurrentLanguage()), c.value) << c.lang;
        EXPECT_EQ(system.getCurrentLanguageToString(), c.text) << c.lang;
        EXPECT_EQ(system.getCurrentLanguageCode(), c.code) << c.lang;
    }
    if (saved) {
        setenv("LANG", savedLang.c_str(), 1);
    } else {
        unsetenv("LANG");
    }
}

class OpenURLTest : public testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("ox-openurl-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        opener = dir / "opener";
        out = dir / "args";
        std::ofstream script(opener);
        // Writes each argument on its own line.
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << out.string() << "'\n";
        script.close();
        std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::vector<std::string> waitForArgs() {
        for (int i = 0; i < 200 && !std::filesystem::exists(out); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream in(out);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    std::filesystem::path dir;
    std::filesystem::path opener;
    std::filesystem::path out;
};

TEST_F(OpenURLTest, WebURLReachesTheOpenerAsOneArgument) {
    const std::string url = "https://example.com/a b;$(touch x)&c=1";
    ASSERT_TRUE(System::openURLWith(opener.c_str(), url));
    EXPECT_EQ(waitForArgs(), (std::vector<std::string>{url}));
    EXPECT_FALSE(std::filesystem::exists(dir / "x"));
}

TEST_F(OpenURLTest, OtherSchemesAreRefusedWithoutStartingAnything) {
    const char *refused[] = {"file:///etc/passwd", "javascript:alert(1)", "--help", "", "httpx://a", "ftp://a", "http:/a"};
    for (const char *url : refused) {
        EXPECT_FALSE(System::openURLWith(opener.c_str(), url)) << url;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_TRUE(System::openURLWith(opener.c_str(), "HTTP://EXAMPLE.COM"));
    EXPECT_EQ(waitForArgs(), (std::vector<std::string>{"HTTP://EXAMPLE.COM"}));
    EXPECT_FALSE(System::openURLWith((dir / "missing").c_str(), "http://example.com"));
}

TEST_F(PlatformTest, DesktopModulesAnswerFixedValues) {
    EXPECT_FLOAT_EQ(platform->getInterface<IBattery>()->getBatteryLevel(), 1.F);
    auto *screen = platform->getInterface<IScreen>();
    EXPECT_EQ(screen->getDeviceOrientation(), IScreen::Orientation::PORTRAIT);
    EXPECT_EQ(screen->getSafeAreaEdge(), Vec4(0.F, 0.F, 0.F, 0.F));
    EXPECT_FLOAT_EQ(screen->getDevicePixelRatio(), 1.F); // no main window yet
    // The display's horizontal DPI as SDL reports it, truncated; 0 when SDL has none.
    float hdpi = 0.F;
    const int expectedDpi = SDL_GetDisplayDPI(0, nullptr, &hdpi, nullptr) == 0 ? static_cast<int>(hdpi) : 0;
    EXPECT_EQ(screen->getDPI(), expectedDpi);
    auto *accelerometer = platform->getInterface<IAccelerometer>();
    accelerometer->setAccelerometerEnabled(true);
    accelerometer->setAccelerometerInterval(0.1F);
    const auto &motion = accelerometer->getDeviceMotionValue();
    const float *values = &motion.accelerationX;
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(values[i], 0.F) << i;
    }
    EXPECT_FALSE(platform->getInterface<ISystem>()->getDeviceModel().empty());
}

TEST_F(PlatformTest, ClipboardTextReachesTheWindowSystem) {
    platform->getInterface<ISystem>()->copyTextToClipboard("mireth clipboard");
    char *text = SDL_GetClipboardText();
    EXPECT_STREQ(text, "mireth clipboard");
    SDL_free(text);
}

} // namespace
} // namespace ox::test

namespace ox::test {
namespace {

TEST_F(PlatformTest, DeviceForwardsToTheRegisteredModules) {
    makePlatform(2.F);
    EXPECT_FLOAT_EQ(Device::getDevicePixelRatio(), 2.F); // the first registered screen answers
    EXPECT_EQ(Device::getDPI(), 96);
    EXPECT_FLOAT_EQ(Device::getBatteryLevel(), 1.F);
    EXPECT_EQ(Device::getDeviceOrientation(), 0);
    EXPECT_EQ(Device::getSafeAreaEdge(), Vec4(1.F, 2.F, 3.F, 4.F));
    EXPECT_EQ(Device::getDeviceModel(), platform->getInterface<ISystem>()->getDeviceModel());
    EXPECT_EQ(&Device::getDeviceMotionValue(), &platform->getInterface<IAccelerometer>()->getDeviceMotionValue());
    // LAN exactly when the machine has a default route; never WWAN on a desktop.
    EXPECT_EQ(Device::getNetworkType(), hasDefaultRoute() ? 1 : 0);
    DeferredReleasePool::clear(); // the engine's frame would drop the watcher's creation reference
}

TEST(DeviceTest, MissingModuleAnswersZeroWithAnErrorLine) {
    MacPlatform bare; // not initialised: no modules
    int type = -1;
    float ratio = -1.F;
    std::string out = captureStdout([&] {
        type = Device::getNetworkType();
        ratio = Device::getDevicePixelRatio();
    });
    EXPECT_EQ(type, 0);
    EXPECT_EQ(ratio, 0.F);
    EXPECT_NE(out.find("[ERROR]"), std::string::npos);
}

TEST(ScreenStatsTest, StatsOverlayIsAskedOfScript) {
    Screen screen;
    EXPECT_FALSE(screen.isDisplayStats()); // no script VM: nothing to ask
    screen.setDisplayStats(true);

    se::ScriptEngine engine;
    engine.start(); // no registration functions queued: the result says nothing here
    ASSERT_TRUE(engine.isValid());
    captureStdout([&] { EXPECT_FALSE(screen.isDisplayStats()); }); // no ox.debug yet: the evaluation fails
    ASSERT_TRUE(engine.evalString(
        "var calls = []; var ox = {debug: {shown: false,"
        " isDisplayStats: function () { return this.shown; },"
        " setDisplayStats: function (v) { calls.push(v); this.shown = v; }}};"));
    screen.setDisplayStats(true);
    EXPECT_TRUE(screen.isDisplayStats());
    screen.setDisplayStats(false);
    EXPECT_FALSE(screen.isDisplayStats());
    se::AutoHandleScope scope;
    se::Value calls;
    ASSERT_TRUE(engine.evalString("JSON.stringify(calls)", 0, &calls));
    EXPECT_EQ(calls.toString(), "[true,false]");
}

} // namespace
} // namespace ox::test
