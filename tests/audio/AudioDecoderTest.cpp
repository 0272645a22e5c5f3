#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "audio/openal/AudioDecoder.h"
#include "support/AudioFixtures.h"
#include "support/CaptureStdout.h"

namespace ox::test {
namespace {

struct OpenCase {
    const char *name;
    std::string path;
    std::string message;
};

TEST(AudioDecoder, RefusesFilesItCannotPlayWithItsMessage) {
    const std::vector<OpenCase> cases = {
        {"empty path", "", "E/AudioDecoder (49): (path == nullptr || strlen(path) == 0) failed, message: Invalid path!\n"},
        // A file that does not open is named with the reason, in the engine's log.
        {"missing", audioFixtureDir() + "/missing.wav",
         "[ERROR]: AudioDecoder: cannot open " + audioFixtureDir() + "/missing.wav: No such file or directory\n"},
        {"not audio", audioFixture("notaudio.wav"),
         "[ERROR]: AudioDecoder: cannot open " + audioFixture("notaudio.wav") + ": Format not recognised.\n"},
        {"three channels", audioFixture("three.wav"),
         "E/AudioDecoder (65): (fileFormat.mChannelsPerFrame > 2) failed, message: Unsupported Format, channel count "
         "is greater than stereo!\n"},
        {"no frames", audioFixture("empty.wav"),
         "E/AudioDecoder (90): (totalFrames <= 0) failed, message: Total frames is 0, it's an invalid audio file: " +
             audioFixture("empty.wav") + "\n"},
        // Buffers are sized from the rate: a header must not choose their size.
        {"rate above 384 kHz", audioFixture("rate384001.wav"),
         "E/AudioDecoder (70): (sampleRate out of range) failed, message: Sample rate 384001 Hz is outside 1 Hz-384 "
         "kHz: " + audioFixture("rate384001.wav") + "\n"},
        {"rate of 2 GHz", audioFixture("rate2g.wav"),
         "E/AudioDecoder (70): (sampleRate out of range) failed, message: Sample rate 2000000000 Hz is outside 1 "
         "Hz-384 kHz: " + audioFixture("rate2g.wav") + "\n"},
    };
    for (const auto &c : cases) {
        AudioDecoder decoder;
        std::string out = captureStdout([&] { EXPECT_FALSE(decoder.open(c.path.c_str())) << c.name; });
        // One line: the decoder's own, or the engine log's after its time.
        const size_t start = out.size() >= c.message.size() ? out.size() - c.message.size() : 0;
        EXPECT_EQ(out.substr(start), c.message) << c.name;
        EXPECT_EQ(out.find('\n'), out.size() - 1) << c.name << ": " << out;
        EXPECT_FALSE(decoder.isOpened());
        EXPECT_EQ(decoder.getTotalFrames(), 0U);
    }
}

TEST(AudioDecoder, OpensTheEdgeRates) {
    for (const auto &[file, rate] : {std::pair<const char *, uint32_t>{"rate1.wav", 1}, {"rate384000.wav", 384000}}) {
        AudioDecoder decoder;
        ASSERT_TRUE(decoder.open(audioFixture(file).c_str())) << file;
        EXPECT_EQ(decoder.getSampleRate(), rate);
    }
}

TEST(AudioDecoder, DeliversInterleavedPcmAndZeroFillsPastTheEnd) {
    AudioDecoder decoder;
    ASSERT_TRUE(decoder.open(audioFixture("stereo.wav").c_str()));
    EXPECT_EQ(decoder.getChannelCount(), 2U);
    EXPECT_EQ(decoder.getBytesPerFrame(), 4U);
    EXPECT_EQ(decoder.getSampleRate(), 44100U);
    EXPECT_EQ(decoder.getTotalFrames(), 8820U);

    std::vector<int16_t> pcm(2 * 9000, 0x5555);
    EXPECT_EQ(decoder.readFixedFrames(9000, reinterpret_cast<char *>(pcm.data())), 8820U);
    EXPECT_NE(pcm[2 * 100], pcm[2 * 100 + 1]); // 440 Hz left, 660 Hz right
    for (size_t i = 2 * 8820; i < pcm.size(); ++i) ASSERT_EQ(pcm[i], 0) << i;
    EXPECT_EQ(decoder.tell(), 8820U);

    ASSERT_TRUE(decoder.seek(100));
    EXPECT_EQ(decoder.tell(), 100U);
    std::vector<int16_t> again(2);
    EXPECT_EQ(decoder.read(1, reinterpret_cast<char *>(again.data())), 1U);
    EXPECT_EQ(again[0], pcm[200]);
    EXPECT_EQ(again[1], pcm[201]);
}

TEST(AudioDecoder, GuardsEveryCallWithItsMessage) {
    AudioDecoder closed;
    char buffer[16];
    struct Case {
        std::function<bool()> call;
        const char *message;
    };
    AudioDecoder open;
    ASSERT_TRUE(open.open(audioFixture("short.wav").c_str()));
    const std::vector<Case> cases = {
        {[&] { return closed.read(1, buffer) == 0; }, "E/AudioDecoder (122): (!isOpened()) failed, message: decoder isn't openned\n"},
        {[&] { return open.read(AudioDecoder::INVALID_FRAME_INDEX, buffer) == 0; },
         "E/AudioDecoder (123): (framesToRead == INVALID_FRAME_INDEX) failed, message: frameToRead is INVALID_FRAME_INDEX\n"},
        {[&] { return open.read(0, buffer) == 0; }, "E/AudioDecoder (124): (framesToRead == 0) failed, message: frameToRead is 0\n"},
        {[&] { return open.read(1, nullptr) == 0; }, "E/AudioDecoder (125): (pcmBuf == nullptr) failed, message: pcmBuf is nullptr\n"},
        {[&] { return !closed.seek(0); }, "E/AudioDecoder (160): (!isOpened()) failed, message: decoder isn't openned\n"},
        {[&] { return !open.seek(AudioDecoder::INVALID_FRAME_INDEX); },
         "E/AudioDecoder (161): (frameOffset == INVALID_FRAME_INDEX) failed, message: frameIndex is INVALID_FRAME_INDEX\n"},
        {[&] { return closed.tell() == AudioDecoder::INVALID_FRAME_INDEX; },
         "E/AudioDecoder (173): (!isOpened()) failed, message: decoder isn't openned\n"},
    };
    for (const auto &c : cases) {
        bool refused = false;
        EXPECT_EQ(captureStdout([&] { refused = c.call(); }), c.message);
        EXPECT_TRUE(refused) << c.message;
    }
}

} // namespace
} // namespace ox::test
