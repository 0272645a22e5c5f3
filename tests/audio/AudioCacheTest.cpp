#include <AL/al.h>
#include <AL/alc.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "audio/openal/AudioCache.h"
#include "audio/openal/AudioDecoder.h"
#include "layers/audio-decoder/AudioFileReader.h"
#include "support/AudioFixtures.h"
#include "support/CaptureStdout.h"

namespace ox::test {
namespace {

// An OpenAL context of the test's own, for the buffers whole-file caches create; the read
// task runs on the test thread.
class AudioCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        device = alcOpenDevice(nullptr);
        ASSERT_TRUE(device);
        context = alcCreateContext(device, nullptr);
        alcMakeContextCurrent(context);
    }
    void TearDown() override {
        layers::setAudioFileOpener(nullptr);
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        alcCloseDevice(device);
    }

    static std::unique_ptr<AudioCache> load(const std::string &path) {
        auto cache = std::make_unique<AudioCache>();
        cache->setFullPath(path);
        cache->readDataTask(cache->getId());
        return cache;
    }

    ALCdevice *device{nullptr};
    ALCcontext *context{nullptr};
};

struct SizeCase {
    const char *file;
    int32_t format;
    uint32_t totalFrames;
    uint32_t queueFrames; // 0: loaded whole
    int queueBytes;
};

TEST_F(AudioCacheTest, LoadsSmallFilesWholeAndStreamsLargeOnes) {
    const std::vector<SizeCase> cases = {
        {"stereo262144.wav", AL_FORMAT_STEREO16, 262144, 0, 0},
        {"stereo262145.wav", AL_FORMAT_STEREO16, 262145, 2205, 8820},
        {"mono22050.wav", AL_FORMAT_MONO16, 6615, 0, 0},
        {"mono22050long.wav", AL_FORMAT_MONO16, 524289, 1102, 2204},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        auto cache = load(audioFixture(c.file));
        ASSERT_EQ(cache->getState(), AudioCache::State::READY);
        EXPECT_TRUE(cache->isLoadingFinished());
        EXPECT_EQ(cache->getFormat(), c.format);
        EXPECT_EQ(cache->getTotalFrames(), c.totalFrames);
        EXPECT_EQ(cache->getQueueBufferFrames(), c.queueFrames);
        EXPECT_FLOAT_EQ(cache->getDuration(), static_cast<float>(c.totalFrames) / static_cast<float>(cache->getSampleRate()));
        if (c.queueFrames == 0) {
            EXPECT_EQ(cache->getFramesRead(), c.totalFrames);
            EXPECT_TRUE(alIsBuffer(cache->getAlBufferId()));
            ALint size = 0;
            alGetBufferi(cache->getAlBufferId(), AL_SIZE, &size);
            EXPECT_EQ(static_cast<uint32_t>(size), c.totalFrames * cache->getBytesPerFrame());
        } else {
            EXPECT_EQ(cache->getAlBufferId(), AudioCache::INVALID_AL_BUFFER_ID);
            for (uint32_t i = 0; i < AudioCache::QUEUEBUFFER_NUM; ++i) {
                EXPECT_EQ(cache->getQueueBufferSize(i), c.queueBytes);
                ASSERT_NE(cache->getQueueBuffer(i), nullptr);
            }
            // The queue holds the first 0.2 s in file order.
            AudioDecoder decoder;
            ASSERT_TRUE(decoder.open(audioFixture(c.file).c_str()));
            std::vector<char> expected(static_cast<size_t>(c.queueBytes) * AudioCache::QUEUEBUFFER_NUM);
            decoder.readFixedFrames(c.queueFrames * AudioCache::QUEUEBUFFER_NUM, expected.data());
            for (uint32_t i = 0; i < AudioCache::QUEUEBUFFER_NUM; ++i) {
                EXPECT_EQ(std::string(cache->getQueueBuffer(i), c.queueBytes),
                          std::string(expected.data() + i * c.queueBytes, c.queueBytes));
            }
        }
    }
}

TEST_F(AudioCacheTest, FilesThatCannotBeDecodedEndFailed) {
    for (const char *file : {"three.wav", "empty.wav", "notaudio.wav"}) {
        auto cache = load(audioFixture(file));
        EXPECT_EQ(cache->getState(), AudioCache::State::FAILED) << file;
        EXPECT_TRUE(cache->isLoadingFinished());
        EXPECT_EQ(cache->getAlBufferId(), AudioCache::INVALID_AL_BUFFER_ID);
    }
}

size_t peakResidentKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<size_t>(usage.ru_maxrss);
}

// A 2 MB file declaring 2 GHz once sized four queue buffers of 400 MB from its rate; the decoder
// refuses it now. At 1 Hz every read is still at least a frame, so the file loads without errors.
TEST_F(AudioCacheTest, TheRateBoundsEveryBuffer) {
    const size_t before = peakResidentKiB();
    auto huge = load(audioFixture("rate2g.wav"));
    EXPECT_EQ(huge->getState(), AudioCache::State::FAILED);
    EXPECT_LT(peakResidentKiB() - before, 64U * 1024U);
    std::unique_ptr<AudioCache> slow;
    const std::string log = captureStdout([&] { slow = load(audioFixture("rate1.wav")); });
    EXPECT_EQ(slow->getState(), AudioCache::State::READY);
    EXPECT_EQ(slow->getFramesRead(), 200U);
    EXPECT_EQ(log, "");
}

// A decoder that reports fewer frames than it delivers.
class ShortReportingReader : public layers::AudioFileReader {
public:
    ShortReportingReader(std::unique_ptr<layers::AudioFileReader> inner, int64_t hidden)
        : _inner(std::move(inner)), _info(_inner->info()) {
        _info.frames -= hidden;
    }
    const layers::AudioFileInfo &info() const override { return _info; }
    int64_t read(int16_t *out, int64_t frames) override { return _inner->read(out, frames); }
    bool seek(int64_t frame) override { return _inner->seek(frame); }
    int64_t tell() override { return _inner->tell(); }

private:
    std::unique_ptr<layers::AudioFileReader> _inner;
    layers::AudioFileInfo _info;
};

TEST_F(AudioCacheTest, KeepsFramesBeyondTheReportedLength) {
    layers::setAudioFileOpener([](const std::string &path, int *error) -> std::unique_ptr<layers::AudioFileReader> {
        auto inner = layers::openAudioFileDirect(path, error);
        if (!inner) return nullptr;
        return std::make_unique<ShortReportingReader>(std::move(inner), 100);
    });
    auto cache = load(audioFixture("short.wav")); // 6615 frames, 6515 reported
    ASSERT_EQ(cache->getState(), AudioCache::State::READY);
    EXPECT_EQ(cache->getTotalFrames(), 6615U);
    EXPECT_EQ(cache->getFramesRead(), 6615U);
    EXPECT_FLOAT_EQ(cache->getDuration(), 6515.0F / 44100.0F);
    ALint size = 0;
    alGetBufferi(cache->getAlBufferId(), AL_SIZE, &size);
    EXPECT_EQ(size, 6615 * 2);
}

TEST_F(AudioCacheTest, CallbacksLearnTheFinalState) {
    for (const char *file : {"short.wav", "notaudio.wav"}) {
        SCOPED_TRACE(file);
        auto cache = std::make_unique<AudioCache>();
        cache->setFullPath(audioFixture(file));
        // A play callback waiting for the load sees the state the load ended in, so a start
        // made between the end of the load and its callbacks cannot be left waiting.
        std::vector<AudioCache::State> seen;
        cache->addPlayCallback([&] { seen.push_back(cache->getState()); });
        cache->readDataTask(cache->getId());
        const bool ready = cache->getState() == AudioCache::State::READY;
        ASSERT_EQ(seen.size(), 1U);
        EXPECT_EQ(seen[0], ready ? AudioCache::State::READY : AudioCache::State::FAILED);

        // Added later, both kinds run at once.
        cache->addPlayCallback([&] { seen.push_back(cache->getState()); });
        EXPECT_EQ(seen.size(), 2U);
        std::vector<bool> loaded;
        cache->addLoadCallback([&](bool ok) { loaded.push_back(ok); });
        EXPECT_EQ(loaded, std::vector<bool>{ready});
    }
}

TEST_F(AudioCacheTest, DestroyingAFailedCacheSaysSo) {
    auto cache = load(audioFixture("notaudio.wav"));
    const uint32_t id = cache->getId();
    char address[32];
    std::snprintf(address, sizeof(address), "%p", static_cast<void *>(cache.get()));
    const std::string out = captureStdout([&] { cache.reset(); });
    EXPECT_EQ(out, "W/AudioCache (117): AudioCache (" + std::string(address) + "), id=" + std::to_string(id) +
                       ", buffer isn't ready, state=3\n");
}

} // namespace
} // namespace ox::test
