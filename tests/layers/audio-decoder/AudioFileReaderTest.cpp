#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "layers/audio-decoder/AudioFileReader.h"
#include "support/AudioAnalysis.h"
#include "support/AudioFixtures.h"

namespace ox::layers {
namespace {

using test::audioFixture;
using test::audioFixtureDir;

std::vector<float> readAll(AudioFileReader &reader) {
    std::vector<float> mono;
    std::vector<int16_t> chunk(1000 * reader.info().channels);
    for (int64_t n; (n = reader.read(chunk.data(), 1000)) > 0;) {
        for (int64_t f = 0; f < n; ++f) mono.push_back(chunk[f * reader.info().channels] / 32768.0F);
    }
    return mono;
}

struct FormatCase {
    const char *file;
    double rate;
    bool lossless;
};

void PrintTo(const FormatCase &c, std::ostream *os) { *os << c.file; }

class AudioFileReaderFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(AudioFileReaderFormats, DecodesTheToneAtTheFilesRate) {
    const FormatCase &c = GetParam();
    const std::string path = audioFixture(c.file);
    ASSERT_FALSE(path.empty()) << "fixture " << c.file;
    int error = -1;
    auto reader = openAudioFile(path, &error);
    ASSERT_TRUE(reader) << c.file;
    EXPECT_EQ(error, 0);
    EXPECT_EQ(reader->info().channels, 1U);
    EXPECT_EQ(reader->info().sampleRate, c.rate);
    // Half a second; lossy encoders pad up to about 50 ms.
    EXPECT_NEAR(static_cast<double>(reader->info().frames), c.rate * 0.5, c.rate * 0.06);

    const std::vector<float> samples = readAll(*reader);
    EXPECT_NEAR(static_cast<double>(samples.size()), c.rate * 0.5, c.rate * 0.06);
    EXPECT_NEAR(test::toneFrequency(samples, c.rate), 440.0, 2.0);
    // Amplitude 0.5 over the middle: lossy encoders ring at the abrupt ends.
    const std::vector<float> middle(samples.begin() + samples.size() / 4, samples.end() - samples.size() / 4);
    EXPECT_NEAR(test::rms(middle), 0.5 / std::sqrt(2.0), 0.03);
    EXPECT_EQ(reader->tell(), static_cast<int64_t>(samples.size()));
}

TEST_P(AudioFileReaderFormats, SeeksToAFrameAndTellsIt) {
    const FormatCase &c = GetParam();
    int error = 0;
    auto whole = openAudioFile(audioFixture(c.file), &error);
    ASSERT_TRUE(whole);
    const std::vector<float> all = readAll(*whole);

    auto reader = openAudioFile(audioFixture(c.file), &error);
    const int64_t target = reader->info().frames / 2;
    ASSERT_TRUE(reader->seek(target));
    EXPECT_EQ(reader->tell(), target);
    std::vector<int16_t> after(100);
    ASSERT_EQ(reader->read(after.data(), 100), 100);
    EXPECT_EQ(reader->tell(), target + 100);
    if (c.lossless) {
        for (int i = 0; i < 100; ++i) EXPECT_EQ(after[i] / 32768.0F, all[target + i]) << i;
    }

    // Back to the start gives the first frames again, and the end of the data reads nothing.
    ASSERT_TRUE(reader->seek(0));
    EXPECT_EQ(reader->tell(), 0);
    ASSERT_EQ(reader->read(after.data(), 1), 1);
    if (c.lossless) {
        EXPECT_EQ(after[0] / 32768.0F, all[0]);
    }
    ASSERT_TRUE(reader->seek(static_cast<int64_t>(all.size())));
    EXPECT_EQ(reader->read(after.data(), 100), 0);
    EXPECT_FALSE(reader->seek(static_cast<int64_t>(all.size()) + reader->info().frames));
    EXPECT_FALSE(reader->seek(-1));
}

INSTANTIATE_TEST_SUITE_P(Formats, AudioFileReaderFormats,
                         ::testing::Values(FormatCase{"sine440.wav", 44100, true}, FormatCase{"sine440.flac", 44100, true},
                                           FormatCase{"sine440.ogg", 44100, false},
                                           FormatCase{"sine440.opus", 48000, false},
                                           FormatCase{"sine440.mp3", 44100, false},
                                           FormatCase{"sine440.m4a", 44100, false}),
                         [](const auto &info) {
                             std::string name = info.param.file;
                             return name.substr(name.find('.') + 1);
                         });

TEST(AudioFileReader, RefusesWhatIsNoSoundWithLibsndfilesError) {
    for (const std::string &path : std::vector<std::string>{audioFixture("notaudio.wav"), audioFixtureDir() + "/missing.wav", std::string()}) {
        int error = 0;
        EXPECT_FALSE(openAudioFile(path, &error)) << path;
        EXPECT_NE(error, 0) << path;
    }
}

TEST(AudioFileReader, ReportsChannelsBeyondStereoAndEmptyFiles) {
    int error = 0;
    auto three = openAudioFile(audioFixture("three.wav"), &error);
    ASSERT_TRUE(three);
    EXPECT_EQ(three->info().channels, 3U);
    auto empty = openAudioFile(audioFixture("empty.wav"), &error);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->info().frames, 0);
}

TEST(AudioFileReader, HookReplacesTheOpener) {
    int calls = 0;
    setAudioFileOpener([&](const std::string &path, int *error) {
        ++calls;
        return openAudioFileDirect(path, error);
    });
    int error = 0;
    EXPECT_TRUE(openAudioFile(audioFixture("sine440.wav"), &error));
    setAudioFileOpener(nullptr);
    EXPECT_TRUE(openAudioFile(audioFixture("sine440.wav"), &error));
    EXPECT_EQ(calls, 1);
}

} // namespace
} // namespace ox::layers
