#include "audio/AudioTestSupport.h"
#include "engine/Engine.h"

// The platform's run enters the game through this; these tests never run the platform.
int gameMain(int /*argc*/, const char ** /*argv*/) { return 0; }

namespace ox::test {
namespace {

class EngineAudioTest : public AudioTest {};

TEST_F(EngineAudioTest, ClosingStopsSoundsAndDestroyingEndsAudio) {
    auto engine = BaseEngine::createEngine();
    const std::string path = audioFixture("short.wav");
    ASSERT_GE(AudioEngine::play2d(path, true), 0);
    ASSERT_GE(AudioEngine::play2d(path, true), 0);
    engine->close();
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 0);

    AudioProfile *profile = AudioEngine::getDefaultProfile();
    ASSERT_GE(AudioEngine::play2d(path, true), 0);
    engine.reset();
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 0);
    // A new default profile and a backend started anew show that end() ran.
    EXPECT_NE(AudioEngine::getDefaultProfile(), profile);
    std::string out = captureStdout([&] { EXPECT_EQ(AudioEngine::play2d(path, true), 0); });
    EXPECT_NE(out.find("I/AudioEngine-inl (276): OpenAL was initialized successfully!"), std::string::npos) << out;
}

} // namespace
} // namespace ox::test
