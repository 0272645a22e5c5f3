#include "audio/AudioTestSupport.h"

namespace ox::test {
namespace {

class AudioNoDeviceTest : public AudioTest {};

TEST_F(AudioNoDeviceTest, WithoutAnOutputDeviceEverythingIsSilentAndSaidOnce) {
    const std::string path = audioFixture("short.wav");
    std::vector<bool> answers;
    std::string out = captureStdout([&] {
        EXPECT_FALSE(AudioEngine::lazyInit());
        EXPECT_EQ(AudioEngine::play2d(path), -1);
        EXPECT_EQ(AudioEngine::getDurationFromFile(path), -1.0F);
        AudioEngine::preload(path, [&](bool ok) { answers.push_back(ok); });
        const PCMHeader header = AudioEngine::getPCMHeader(path);
        EXPECT_EQ(header.totalFrames + header.sampleRate + header.channelCount + header.bytesPerFrame, 0U);
        EXPECT_EQ(header.audioFormat, 0);
        EXPECT_TRUE(AudioEngine::getOriginalPCMBuffer(path, 0).empty());
        AudioEngine::stopAll();
        AudioEngine::pauseAll();
        AudioEngine::uncacheAll();
    });
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(splitLines(out).size(), 1U) << out;
    EXPECT_NE(out.find("[WARN]: AudioEngine: no audio output device could be opened, sound is off"), std::string::npos)
        << out;
}

} // namespace
} // namespace ox::test
