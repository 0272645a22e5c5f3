#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "audio/AudioTestSupport.h"
#include "audio/openal/AudioDecoder.h"

namespace ox::test {
namespace {

class AudioEngineLoadingTest : public AudioTest {};

size_t count(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST_F(AudioEngineLoadingTest, AFailedLoadRemovesEveryInstanceWaitingForIt) {
    OpenGate gate;
    const std::string path = audioFixture("notaudio.wav");
    const int first = AudioEngine::play2d(path);
    const int second = AudioEngine::play2d(path);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    std::string out = captureStdout([&] {
        gate.release();
        EXPECT_TRUE(pumpUntil([&] { return AudioEngine::getState(first) == -1 && AudioEngine::getState(second) == -1; }));
    });
    EXPECT_EQ(count(out, "D/AudioEngine-inl (364): AudioEngineImpl::play2dImpl, cache was destroyed or not ready!\n"), 2U)
        << out;
    // Both sources came back.
    for (int i = 0; i < 24; ++i) EXPECT_GE(AudioEngine::play2d(audioFixture("short.wav"), true), 0);
}

TEST_F(AudioEngineLoadingTest, DurationIsUnknownUntilTheLoadEnds) {
    OpenGate gate;
    const int id = AudioEngine::play2d(audioFixture("short.wav"));
    EXPECT_EQ(AudioEngine::getDuration(id), -1.0F);
    EXPECT_EQ(AudioEngine::getDurationFromFile(audioFixture("short.wav")), 0.0F); // still loading
    gate.release();
    ASSERT_TRUE(pumpUntil([&] { return AudioEngine::getDuration(id) != -1.0F; }));
    EXPECT_FLOAT_EQ(AudioEngine::getDuration(id), 0.15F);
}

TEST_F(AudioEngineLoadingTest, ASeekBeforeTheStartIsWhereAStreamBegins) {
    OpenGate gate;
    const int id = AudioEngine::play2d(audioFixture("stream490.wav"));
    EXPECT_FALSE(AudioEngine::setCurrentTime(id, 3.0F)); // not started: kept for the stream
    gate.release();
    ASSERT_TRUE(pumpUntil([&] { return AudioEngine::getCurrentTime(id) >= 3.0F; }));
    pumpFor(0.2);
    EXPECT_GE(AudioEngine::getCurrentTime(id), 3.0F);
    EXPECT_LT(AudioEngine::getCurrentTime(id), 3.5F);
}

TEST_F(AudioEngineLoadingTest, EndDuringPreloadsReturns) {
    auto gate = std::make_shared<OpenGate>();
    std::vector<bool> answers;
    // More loads than workers: some are still queued when end() stops the pool.
    for (int i = 0; i < 7; ++i) {
        std::string path = audioFixtureDir() + "/";
        for (int dots = 0; dots < i; ++dots) path += "./";
        AudioEngine::preload(path + "short.wav", [&](bool ok) { answers.push_back(ok); });
    }
    std::thread opener([gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        gate->release();
    });
    auto ended = std::make_shared<std::promise<void>>();
    auto done = ended->get_future();
    std::thread([ended] {
        AudioEngine::end();
        ended->set_value();
    }).detach();
    const bool returned = done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    opener.join();
    if (!returned) {
        // The facade is stuck inside end() on the other thread; nothing after this could run.
        ADD_FAILURE() << "end() waited for loads that were never going to run";
        std::fflush(stdout);
        std::_Exit(1);
    }
    pumpFor(0.1);
    EXPECT_TRUE(answers.empty()); // the facade that asked is gone
}

TEST_F(AudioEngineLoadingTest, PcmHeaderAndOneChannelsSamples) {
    const std::string stereo = audioFixture("stereo.wav");
    const PCMHeader header = AudioEngine::getPCMHeader(stereo);
    EXPECT_EQ(header.totalFrames, 8820U);
    EXPECT_EQ(header.bytesPerFrame, 4U);
    EXPECT_EQ(header.sampleRate, 44100U);
    EXPECT_EQ(header.channelCount, 2U);
    EXPECT_EQ(header.audioFormat, 3);

    const PCMHeader missing = AudioEngine::getPCMHeader(audioFixtureDir() + "/missing.wav");
    EXPECT_EQ(missing.totalFrames + missing.bytesPerFrame + missing.sampleRate + missing.channelCount, 0U);
    EXPECT_EQ(missing.audioFormat, 0);

    AudioDecoder decoder;
    ASSERT_TRUE(decoder.open(stereo.c_str()));
    std::vector<int16_t> frames(2 * 8820);
    decoder.readFixedFrames(8820, reinterpret_cast<char *>(frames.data()));
    for (uint32_t channel : {0U, 1U}) {
        const std::vector<uint8_t> samples = AudioEngine::getOriginalPCMBuffer(stereo, channel);
        ASSERT_EQ(samples.size(), 8820U * 2);
        const auto *values = reinterpret_cast<const int16_t *>(samples.data());
        for (size_t f = 0; f < 8820; ++f) ASSERT_EQ(values[f], frames[2 * f + channel]) << channel << " " << f;
    }

    Log::slogLevel = 3;
    std::string out = captureStdout(
        [&] { EXPECT_TRUE(AudioEngine::getOriginalPCMBuffer(audioFixture("short.wav"), 1).empty()); });
    EXPECT_NE(out.find("channelID invalid, total channel count is 1 but 1 is required"), std::string::npos) << out;
}

} // namespace
} // namespace ox::test
