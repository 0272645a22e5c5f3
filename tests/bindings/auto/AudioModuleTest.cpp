// The audio binding module from script through the real engine, playing on OpenAL's null output.
#include <gmock/gmock.h>

#include <cstdlib>

#include "audio/AudioEngine.h"
#include "bindings/auto/AutoTestSupport.h"
#include "bindings/manual/ScriptEnvFixture.h"
#include "support/AudioFixtures.h"

namespace ox::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// OpenAL picks its output at its first call; these tests need one that needs no sound card.
[[maybe_unused]] const bool gNullAudioOutput = ::setenv("ALSOFT_DRIVERS", "null", 0) == 0;

class AudioModule : public ScriptEnvTest {
protected:
    void SetUp() override {
        ScriptEnvTest::SetUp();
        eval("var sound = '" + audioFixture("short.wav") + "';");
    }
    void TearDown() override {
        // Callbacks hold script functions: they go before the VM does.
        AudioEngine::end();
        AudioEngine::setMaxAudioInstance(24);
        ScriptEnvTest::TearDown();
    }
    std::string logOf(const char *script) { return joined(logLines([&] { eval(script); })); }
    // Engine frames: timers, then the engine-thread queue.
    bool runFramesUntil(const char *condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (text(condition) != "true") {
            if (std::chrono::steady_clock::now() > deadline) return false;
            app->engine->scheduler->update(0.02F);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
};

TEST_F(AudioModule, Play2dDispatchesOnTheArgumentCount) {
    EXPECT_EQ(text("[jsb.AudioEngine.play2d(sound), jsb.AudioEngine.play2d(sound, true),"
                   " jsb.AudioEngine.play2d(sound, true, 0.5), jsb.AudioEngine.play2d(sound, true, 0.5, null)].join()"),
              "0,1,2,3");
    EXPECT_EQ(text("[jsb.AudioEngine.isLoop(0), jsb.AudioEngine.isLoop(1), jsb.AudioEngine.getVolume(2)].join()"),
              "false,true,0.5");
    EXPECT_EQ(text("jsb.AudioEngine.play2d('missing.wav')"), "-1");
    for (const char *call : {"jsb.AudioEngine.play2d()", "jsb.AudioEngine.play2d(sound, false, 1, null, 5)"}) {
        std::string log;
        EXPECT_EQ(text(std::string("var r = 'kept'; r = ") + call + "; typeof r"), "undefined") << call;
        log = logOf(call);
        EXPECT_THAT(log, HasSubstr("[SE_ERROR]")) << call;
        EXPECT_THAT(log, HasSubstr("wrong number of arguments: ")) << call;
    }
    EXPECT_THAT(logOf("jsb.AudioEngine.lazyInit(1)"), HasSubstr("wrong number of arguments: 1, was expecting 0"));
    EXPECT_EQ(text("[jsb.AudioEngine.getPlayingAudioCount(), jsb.AudioEngine.getMaxAudioInstance(),"
                   " jsb.AudioEngine.setMaxAudioInstance(25), jsb.AudioEngine.isEnabled()].join()"),
              "4,24,false,true");
}

TEST_F(AudioModule, ProfilesFollowTheRecordRules) {
    EXPECT_EQ(text("var p = new jsb.AudioProfile('ignored'); [p.name, p.maxInstances, p.minDelay].join('|')"), "|0|0");
    EXPECT_EQ(text("p.name = 3; p.maxInstances = -1; p.minDelay = 0.25; [p.name, p.maxInstances, p.minDelay].join('|')"),
              "3|4294967295|0.25");
    EXPECT_EQ(text("jsb.AudioProfile.__isJSB && jsb.AudioEngine.__isJSB"), "true");
}

TEST_F(AudioModule, ProfilesComeBackAsTheSameObjects) {
    EXPECT_EQ(text("jsb.AudioEngine.getDefaultProfile() === jsb.AudioEngine.getDefaultProfile()"), "true");
    eval("jsb.AudioEngine.play2d(sound, true);"
         "var ui = new jsb.AudioProfile(); ui.name = 'ui'; ui.maxInstances = 1;"
         "var id = jsb.AudioEngine.play2d(sound, true, 1, ui);");
    EXPECT_EQ(text("jsb.AudioEngine.play2d(sound, true, 1, ui)"), "-1");
    // The engine's record, not the script's, and the same object on each call.
    EXPECT_EQ(text("var byId = jsb.AudioEngine.getProfile(id); byId !== null && byId !== ui && byId.maxInstances === 1"),
              "true");
    EXPECT_EQ(text("jsb.AudioEngine.getProfile(id) === byId"), "true");
    // Every key is read as an audio id: a name or an object is id 0 (the sound played without a
    // profile), a text that spells a number is that id.
    EXPECT_EQ(text("String(jsb.AudioEngine.getProfile(999))"), "null");
    EXPECT_EQ(text("var zero = jsb.AudioEngine.getProfile(0); zero !== null && zero !== byId &&"
                   " jsb.AudioEngine.getProfile('ui') === zero && jsb.AudioEngine.getProfile({}) === zero"),
              "true");
    EXPECT_EQ(text("jsb.AudioEngine.getProfile(String(id)) === byId"), "true");
    EXPECT_EQ(logOf("jsb.AudioEngine.getProfile({})"), "");
    const auto count = logOf("jsb.AudioEngine.getProfile()");
    EXPECT_THAT(count, HasSubstr("): wrong number of arguments: 0"));
    EXPECT_THAT(count, Not(HasSubstr("was expecting")));

    // The engine's default profile stays readable after the engine ended.
    eval("var d = jsb.AudioEngine.getDefaultProfile(); d.maxInstances = 7; jsb.AudioEngine.end();");
    EXPECT_EQ(text("d.maxInstances"), "7");
}

TEST_F(AudioModule, CallbacksReachScriptOnTheEngineThread) {
    eval("var finished = null; var loaded = [];"
         "var id = jsb.AudioEngine.play2d(sound);"
         "jsb.AudioEngine.setFinishCallback(id, (i, path) => { finished = [i, path]; });"
         "jsb.AudioEngine.preload(sound, ok => loaded.push(ok));"
         "jsb.AudioEngine.preload('missing.wav', ok => loaded.push(ok));");
    ASSERT_TRUE(runFramesUntil("finished !== null && loaded.length === 2"));
    EXPECT_EQ(text("finished.join('|')"), "0|" + audioFixture("short.wav"));
    EXPECT_EQ(text("loaded.sort().join()"), "false,true");

    EXPECT_THAT(logOf("jsb.AudioEngine.setFinishCallback(0, 5)"), HasSubstr("Error processing arguments"));
    EXPECT_THAT(logOf("jsb.AudioEngine.preload(sound, 5)"), HasSubstr("Error processing arguments"));
    // null clears the callback; one argument loads without any.
    eval("var again = jsb.AudioEngine.play2d(sound); var called = false;"
         "jsb.AudioEngine.setFinishCallback(again, () => { called = true; });"
         "jsb.AudioEngine.setFinishCallback(again, null); jsb.AudioEngine.preload(sound);");
    ASSERT_TRUE(runFramesUntil("jsb.AudioEngine.getState(again) === -1"));
    for (int i = 0; i < 10; ++i) app->engine->scheduler->update(0.02F);
    EXPECT_EQ(text("called"), "false");
}

// Callbacks script handed the audio engine hold script functions. A VM that ends while the audio
// engine goes on (one torn down without the engine, as a test's is) takes them with it: the audio
// engine ends with the VM, so its end later releases nothing of a VM that is gone.
TEST_F(AudioModule, CallbacksGoWithTheVmThatMadeThem) {
    eval("var id = jsb.AudioEngine.play2d(sound, true); jsb.AudioEngine.setFinishCallback(id, () => {});"
         "jsb.AudioEngine.preload('missing.wav', ok => {});");
    ASSERT_EQ(text("id"), "0");
    engine.reset();
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 0);
    AudioEngine::end();
}

} // namespace
} // namespace ox::test
