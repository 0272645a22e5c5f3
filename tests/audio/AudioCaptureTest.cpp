// What the player sends out, heard through OpenAL's wave writer and read back with libsndfile.
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "audio/AudioTestSupport.h"
#include "support/AudioAnalysis.h"

namespace ox::test {
namespace {

// OpenAL reads its configuration once per process, before its first call: each test process
// mixes into a file of its own.
class WaveOutput : public ::testing::Environment {
public:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("ox-audio-capture-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        const std::string conf = (dir / "alsoft.conf").string();
        std::ofstream(conf) << "[general]\ndrivers=wave\nfrequency=44100\nchannels=stereo\nsample-type=float32\n"
                            << "[wave]\nfile=" << (dir / "mix.wav").string() << "\n";
        ::setenv("ALSOFT_CONF", conf.c_str(), 1);
        ::setenv("ALSOFT_DRIVERS", "wave", 1);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    static inline std::filesystem::path dir;
};

[[maybe_unused]] auto *const gWaveOutput = ::testing::AddGlobalTestEnvironment(new WaveOutput);

class AudioCaptureTest : public AudioTest {
protected:
    // Runs start(), lets the output run, ends audio (which closes the file) and returns the
    // sounding part of the left channel.
    std::vector<float> capture(const std::function<void()> &start, double seconds) {
        start();
        pumpFor(seconds);
        AudioEngine::end();
        SF_INFO info{};
        SNDFILE *file = sf_open((WaveOutput::dir / "mix.wav").c_str(), SFM_READ, &info);
        EXPECT_TRUE(file) << sf_strerror(nullptr);
        if (!file) return {};
        EXPECT_EQ(info.samplerate, 44100);
        std::vector<float> frames(static_cast<size_t>(info.frames) * info.channels);
        sf_readf_float(file, frames.data(), info.frames);
        sf_close(file);
        std::vector<float> left;
        for (size_t i = 0; i < frames.size(); i += info.channels) left.push_back(frames[i]);
        captured = left.size();
        const float threshold = 0.05F * peak(left);
        size_t first = 0;
        size_t last = left.size();
        while (first < left.size() && std::fabs(left[first]) < threshold) ++first;
        while (last > first && std::fabs(left[last - 1]) < threshold) --last;
        soundEnd = last;
        return {left.begin() + static_cast<ptrdiff_t>(first), left.begin() + static_cast<ptrdiff_t>(last)};
    }

    // Leaves out the fade-in and the stop, where the mixer ramps the gain.
    static std::vector<float> steady(const std::vector<float> &sound) {
        constexpr size_t EDGE = 2048;
        if (sound.size() <= 2 * EDGE) return {};
        return {sound.begin() + EDGE, sound.end() - EDGE};
    }

    size_t captured{0};
    size_t soundEnd{0};
};

TEST_F(AudioCaptureTest, PlaysTheToneAtItsPitchAndScalesItByGainAndFactor) {
    const std::string path = audioFixture("sine440.wav");
    const auto full = steady(capture([&] { AudioEngine::play2d(path); }, 0.7));
    const auto half = steady(capture([&] { AudioEngine::play2d(path, false, 0.5F); }, 0.7));
    const auto factor = steady(capture(
        [&] {
            AudioEngine::setVolumeFactor(0.5F);
            AudioEngine::play2d(path);
        },
        0.7));
    ASSERT_GT(full.size(), 10000U);
    EXPECT_NEAR(toneFrequency(full, 44100.0), 440.0, 2.0);
    EXPECT_NEAR(rms(half) / rms(full), 0.5, 0.02);
    EXPECT_NEAR(rms(factor) / rms(full), 0.5, 0.02);
}

TEST_F(AudioCaptureTest, ALongStreamPlaysWithoutGaps) {
    const auto sound = capture([&] { AudioEngine::play2d(audioFixture("sine60.ogg")); }, 1.3);
    // Still sounding when the output closed, and never silent on the way.
    ASSERT_GT(sound.size(), 44100U);
    EXPECT_GT(soundEnd + 4410, captured);
    const float quiet = 0.02F * peak(sound);
    size_t run = 0;
    size_t longest = 0;
    for (float s : steady(sound)) {
        run = std::fabs(s) < quiet ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    EXPECT_LT(longest, 4U);
    EXPECT_NEAR(toneFrequency(sound, 44100.0), 440.0, 2.0);
}

TEST_F(AudioCaptureTest, StreamedAudioGoesOnFromTheQueuedStartFrameByFrame) {
    // 0.6 s crosses the end of the four queued buffers at 0.2 s and many refills after it.
    const auto sound = steady(capture([&] { AudioEngine::play2d(audioFixture("stream490.wav")); }, 0.7));
    ASSERT_GT(sound.size(), 20000U);
    EXPECT_LT(sineResidual(sound, 490.0, 44100.0), 0.01);
}

TEST_F(AudioCaptureTest, ALoopingStreamWrapsWithoutASeam) {
    // 5.5 s and the whole length are whole periods of the 490 Hz tone, so the seek at the end
    // of the queued audio and the wrap to the start both keep the sine unbroken.
    const auto sound = steady(capture(
        [&] {
            const int id = AudioEngine::play2d(audioFixture("stream490.wav"), true);
            AudioEngine::setCurrentTime(id, 5.5F);
        },
        1.0));
    ASSERT_GT(sound.size(), 30000U); // past the wrap at 0.2 + 0.445 s
    EXPECT_LT(sineResidual(sound, 490.0, 44100.0), 0.01);
}

} // namespace
} // namespace ox::test
