#pragma once

#include <cstdint>
#include <memory>

namespace ox {

namespace layers {
class AudioFileReader;
}

// Opens an audio file and delivers 16-bit signed interleaved PCM at the file's own sample rate
// and channel count (mono or stereo only).
class AudioDecoder {
public:
    static constexpr uint32_t INVALID_FRAME_INDEX = 0xFFFFFFFF;
    // Rates a file may declare; anything else is refused by open.
    static constexpr double MIN_SAMPLE_RATE = 1.0;
    static constexpr double MAX_SAMPLE_RATE = 384000.0;

    AudioDecoder();
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder &) = delete;
    AudioDecoder &operator=(const AudioDecoder &) = delete;

    bool open(const char *path);
    void close();
    bool isOpened() const { return _isOpened; }

    // One read of at most framesToRead frames; the frames delivered.
    uint32_t read(uint32_t framesToRead, char *pcmBuf);
    // Reads until framesToRead frames are in or the file ends; zero-fills the rest.
    uint32_t readFixedFrames(uint32_t framesToRead, char *pcmBuf);
    bool seek(uint32_t frameOffset);
    uint32_t tell() const;

    uint32_t getTotalFrames() const { return _totalFrames; }
    uint32_t getBytesPerFrame() const { return _bytesPerFrame; }
    uint32_t getSampleRate() const { return _sampleRate; }
    uint32_t getChannelCount() const { return _channelCount; }

private:
    bool _isOpened{false};
    std::unique_ptr<layers::AudioFileReader> _reader;
    uint32_t _totalFrames{0};
    uint32_t _bytesPerFrame{0};
    uint32_t _sampleRate{0};
    uint32_t _channelCount{0};
};

} // namespace ox
