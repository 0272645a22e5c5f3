#include <cmath>
#include <string>
#include <vector>

#include "audio/AudioTestSupport.h"
#include "platform/EngineEvents.h"

namespace ox::test {
namespace {

using State = AudioEngine::AudioState;

int state(int id) { return AudioEngine::getState(id); }
constexpr int PLAYING = static_cast<int>(State::PLAYING);
constexpr int PAUSED = static_cast<int>(State::PAUSED);
constexpr int GONE = static_cast<int>(State::ERROR);

class AudioEngineTest : public AudioTest {};

TEST_F(AudioEngineTest, MaxAudioInstanceAcceptsOneToTwentyFour) {
    const std::vector<std::pair<int, bool>> cases = {{0, false}, {25, false}, {-1, false}, {24, true}, {1, true}};
    for (auto [n, accepted] : cases) {
        AudioEngine::setMaxAudioInstance(7);
        EXPECT_EQ(AudioEngine::setMaxAudioInstance(n), accepted) << n;
        EXPECT_EQ(AudioEngine::getMaxAudioInstance(), accepted ? n : 7) << n;
    }
}

TEST_F(AudioEngineTest, IdsCountFromZeroAndAFreshBackendAfterEnd) {
    const std::string path = audioFixture("short.wav");
    EXPECT_EQ(AudioEngine::play2d(audioFixtureDir() + "/missing.wav"), -1);
    EXPECT_EQ(AudioEngine::play2d(path, true), 0);
    EXPECT_EQ(AudioEngine::play2d(path, true), 1);
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 2);
    AudioEngine::end();
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 0);
    EXPECT_EQ(AudioEngine::play2d(path, true), 0);
}

TEST_F(AudioEngineTest, TheTwentyFifthInstanceIsRefusedAndPausedOnesCount) {
    const std::string path = audioFixture("short.wav");
    for (int i = 0; i < 24; ++i) ASSERT_EQ(AudioEngine::play2d(path, true), i);
    AudioEngine::pause(3);
    std::string out = captureStdout([&] { EXPECT_EQ(AudioEngine::play2d(path, true), -1); });
    EXPECT_NE(out.find("[INFO]: Fail to play " + path + " cause by limited max instance of AudioEngine"), std::string::npos)
        << out;
    AudioEngine::stop(3);
    EXPECT_EQ(AudioEngine::play2d(path, true), 24);
}

TEST_F(AudioEngineTest, ProfilesLimitInstancesAndRepeats) {
    const std::string path = audioFixture("short.wav");
    AudioProfile twoAtOnce{"two", 2, 0.0};
    const int first = AudioEngine::play2d(path, true, 1.0F, &twoAtOnce);
    ASSERT_GE(AudioEngine::play2d(path, true, 1.0F, &twoAtOnce), 0);
    std::string out = captureStdout([&] { EXPECT_EQ(AudioEngine::play2d(path, true, 1.0F, &twoAtOnce), -1); });
    EXPECT_NE(out.find("cause by limited max instance of AudioProfile"), std::string::npos) << out;
    AudioEngine::stop(first);
    EXPECT_GE(AudioEngine::play2d(path, true, 1.0F, &twoAtOnce), 0);

    // The latest limits given under a name are the ones in force.
    AudioProfile moreUnderSameName{"two", 3, 0.0};
    const int third = AudioEngine::play2d(path, true, 1.0F, &moreUnderSameName);
    ASSERT_GE(third, 0);
    AudioProfile *kept = AudioEngine::getProfile(third);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->maxInstances, 3U);
    EXPECT_EQ(AudioEngine::getProfile("two"), kept);
    EXPECT_EQ(AudioEngine::getProfile("nobody"), nullptr);

    AudioProfile spaced{"spaced", 0, 0.5};
    ASSERT_GE(AudioEngine::play2d(path, false, 1.0F, &spaced), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    out = captureStdout([&] { EXPECT_EQ(AudioEngine::play2d(path, false, 1.0F, &spaced), -1); });
    EXPECT_NE(out.find("cause by limited minimum delay"), std::string::npos) << out;

    AudioProfile tiny{"tiny", 0, 0.0001};
    EXPECT_GE(AudioEngine::play2d(path, false, 1.0F, &tiny), 0);
    EXPECT_GE(AudioEngine::play2d(path, false, 1.0F, &tiny), 0);
}

TEST_F(AudioEngineTest, TheDefaultProfileCountsOnlyOnceAsked) {
    const std::string path = audioFixture("short.wav");
    const int before = AudioEngine::play2d(path, true);
    EXPECT_EQ(AudioEngine::getProfile(before), nullptr);
    AudioProfile *profile = AudioEngine::getDefaultProfile();
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(AudioEngine::getDefaultProfile(), profile);
    profile->maxInstances = 1;
    const int counted = AudioEngine::play2d(path, true);
    EXPECT_EQ(AudioEngine::getProfile(counted), profile);
    EXPECT_EQ(AudioEngine::play2d(path, true), -1);

    // A profile script still holds stays readable after end(); the next one is new.
    AudioEngine::end();
    EXPECT_EQ(profile->maxInstances, 1U);
    EXPECT_NE(AudioEngine::getDefaultProfile(), profile);
}

TEST_F(AudioEngineTest, PauseResumeAndTheBackground) {
    const std::string path = audioFixture("short.wav");
    const int a = AudioEngine::play2d(path, true);
    const int b = AudioEngine::play2d(path, true);
    const int c = AudioEngine::play2d(path, true);
    AudioEngine::resume(a); // playing already: nothing
    EXPECT_EQ(state(a), PLAYING);
    AudioEngine::pause(b);
    AudioEngine::pause(b);
    EXPECT_EQ(state(b), PAUSED);

    event::broadcast<events::EnterBackground>();
    EXPECT_EQ(std::vector<int>({state(a), state(b), state(c)}), std::vector<int>({PAUSED, PAUSED, PAUSED}));
    event::broadcast<events::EnterForeground>();
    EXPECT_EQ(std::vector<int>({state(a), state(b), state(c)}), std::vector<int>({PLAYING, PAUSED, PLAYING}));

    AudioEngine::pauseAll();
    EXPECT_EQ(std::vector<int>({state(a), state(b), state(c)}), std::vector<int>({PAUSED, PAUSED, PAUSED}));
    AudioEngine::resumeAll();
    EXPECT_EQ(std::vector<int>({state(a), state(b), state(c)}), std::vector<int>({PLAYING, PLAYING, PLAYING}));
}

TEST_F(AudioEngineTest, FinishCallbackRunsOnTheEngineThreadButNotAfterStop) {
    const std::string path = audioFixture("short.wav");
    struct Finish {
        int id;
        std::string path;
        std::thread::id thread;
    };
    std::vector<Finish> finished;
    auto record = [&](int id, const std::string &p) { finished.push_back({id, p, std::this_thread::get_id()}); };

    const int stopped = AudioEngine::play2d(path);
    AudioEngine::setFinishCallback(stopped, record);
    AudioEngine::stop(stopped);
    EXPECT_EQ(state(stopped), GONE);

    const int played = AudioEngine::play2d(path);
    AudioEngine::setFinishCallback(played, record);
    ASSERT_TRUE(pumpUntil([&] { return !finished.empty(); }));
    pumpFor(0.1);
    ASSERT_EQ(finished.size(), 1U);
    EXPECT_EQ(finished[0].id, played);
    EXPECT_EQ(finished[0].path, path);
    EXPECT_EQ(finished[0].thread, mainThread);
    EXPECT_EQ(state(played), GONE);
    EXPECT_EQ(AudioEngine::getPlayingAudioCount(), 0);
}

TEST_F(AudioEngineTest, VolumesAreClampedAndLoopsKept) {
    const std::string path = audioFixture("short.wav");
    const int id = AudioEngine::play2d(path, false, 3.0F);
    EXPECT_EQ(AudioEngine::getVolume(id), 1.0F);
    for (auto [given, stored] : std::vector<std::pair<float, float>>{{-1.0F, 0.0F}, {0.25F, 0.25F}, {NAN, 0.0F}}) {
        AudioEngine::setVolume(id, given);
        EXPECT_EQ(AudioEngine::getVolume(id), stored) << given;
    }
    AudioEngine::setLoop(id, true);
    EXPECT_TRUE(AudioEngine::isLoop(id));
    std::string out = captureStdout([&] {
        EXPECT_FALSE(AudioEngine::isLoop(99));
        EXPECT_EQ(AudioEngine::getVolume(99), 0.0F);
    });
    EXPECT_NE(out.find("[INFO]: AudioEngine::isLoop-->The audio instance 99 is non-existent"), std::string::npos);
    EXPECT_NE(out.find("[INFO]: AudioEngine::getVolume-->The audio instance 99 is non-existent"), std::string::npos);
    EXPECT_EQ(AudioEngine::getDuration(99), -1.0F);
    EXPECT_EQ(AudioEngine::getCurrentTime(99), 0.0F);
    EXPECT_FALSE(AudioEngine::setCurrentTime(99, 0.0F));
}

TEST_F(AudioEngineTest, WholeBufferSeeksStayInsideTheSound) {
    const std::string path = audioFixture("short.wav");
    const int id = AudioEngine::play2d(path, true);
    ASSERT_TRUE(pumpUntil([&] { return AudioEngine::getDuration(id) > 0.0F; }));
    EXPECT_FLOAT_EQ(AudioEngine::getDuration(id), 0.15F);
    EXPECT_TRUE(AudioEngine::setCurrentTime(id, 0.1F));
    // OpenAL refuses an offset past the end; the call says so.
    std::string out = captureStdout([&] { EXPECT_FALSE(AudioEngine::setCurrentTime(id, 1.0F)); });
    EXPECT_NE(out.find("E/AudioEngine-inl (550): bool ox::AudioEngineImpl::setCurrentTime(int, float): audio id = " +
                       std::to_string(id) + ", error = a003"),
              std::string::npos)
        << out;
}

TEST_F(AudioEngineTest, StreamedSoundsEndWithTheirCallbackOrLoop) {
    const std::string path = audioFixture("stream490.wav");
    std::vector<int> finished;
    const int once = AudioEngine::play2d(path);
    const int looped = AudioEngine::play2d(path, true);
    ASSERT_TRUE(pumpUntil([&] { return AudioEngine::getDuration(once) > 0.0F && AudioEngine::getDuration(looped) > 0.0F; }));
    const float duration = AudioEngine::getDuration(once);
    EXPECT_NEAR(duration, 262170.0F / 44100.0F, 1e-4F);
    AudioEngine::setFinishCallback(once, [&](int id, const std::string &) { finished.push_back(id); });
    ASSERT_TRUE(AudioEngine::setCurrentTime(once, duration - 0.2F));
    ASSERT_TRUE(AudioEngine::setCurrentTime(looped, duration - 0.2F));
    EXPECT_FALSE(AudioEngine::setCurrentTime(looped, duration));
    EXPECT_FALSE(AudioEngine::setCurrentTime(looped, -1.0F));

    ASSERT_TRUE(pumpUntil([&] { return !finished.empty(); }));
    EXPECT_EQ(finished, std::vector<int>{once});
    // The looping one went round to the start and goes on.
    EXPECT_EQ(state(looped), PLAYING);
    EXPECT_LT(AudioEngine::getCurrentTime(looped), 1.0F);
}

TEST_F(AudioEngineTest, DisabledEngineRefusesAndUncacheStopsThePath) {
    const std::string path = audioFixture("short.wav");
    const int id = AudioEngine::play2d(path, true);
    AudioEngine::setEnabled(false);
    EXPECT_EQ(state(id), GONE);
    EXPECT_EQ(AudioEngine::play2d(path), -1);
    std::vector<bool> answers;
    AudioEngine::preload(path, [&](bool ok) { answers.push_back(ok); });
    EXPECT_EQ(answers, std::vector<bool>{false});
    AudioEngine::preload(path); // no callback: nothing at all

    AudioEngine::setEnabled(true);
    const int again = AudioEngine::play2d(path, true);
    const int other = AudioEngine::play2d(audioFixture("stereo.wav"), true);
    AudioEngine::uncache(path);
    EXPECT_EQ(state(again), GONE);
    EXPECT_EQ(state(other), PLAYING);
}

// Uncaching a file that is loading waits for its load to stop: a 2 GHz header once made that
// load fill 1.6 GB of queue buffers and held the engine thread for 7-10 s. The bound is far from
// both that and the milliseconds it takes now, so a loaded machine does not reach it.
TEST_F(AudioEngineTest, UncacheDuringALoadReturnsAtOnce) {
    const std::string path = audioFixture("rate2g.wav");
    ASSERT_FALSE(path.empty());
    const int id = AudioEngine::play2d(path);
    ASSERT_GE(id, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the load is under way
    const auto begin = std::chrono::steady_clock::now();
    AudioEngine::uncache(path);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
    EXPECT_EQ(state(id), GONE);
}

TEST_F(AudioEngineTest, PreloadAnswersOnTheEngineThread) {
    std::vector<std::pair<bool, std::thread::id>> answers;
    auto record = [&](bool ok) { answers.emplace_back(ok, std::this_thread::get_id()); };
    AudioEngine::preload(audioFixtureDir() + "/missing.wav", record);
    ASSERT_EQ(answers.size(), 1U);
    EXPECT_FALSE(answers[0].first);
    AudioEngine::preload(audioFixture("short.wav"), record);
    AudioEngine::preload(audioFixture("notaudio.wav"), record);
    ASSERT_TRUE(pumpUntil([&] { return answers.size() == 3; }));
    EXPECT_EQ(answers[1].second, mainThread);
    EXPECT_EQ(answers[1].first + answers[2].first, 1); // one loads, one fails, in either order
    EXPECT_FLOAT_EQ(AudioEngine::getDurationFromFile(audioFixture("short.wav")), 0.15F);
}

} // namespace
} // namespace ox::test
