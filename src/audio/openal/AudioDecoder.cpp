#include "audio/openal/AudioDecoder.h"

#include <cstring>

#include "audio/internal/AudioLog.h"
#include "base/Log.h"
#include "layers/audio-decoder/AudioFileReader.h"

namespace ox {

using audio_internal::audioLog;

namespace {
constexpr const char *TAG = "AudioDecoder";
} // namespace

AudioDecoder::AudioDecoder() = default;

AudioDecoder::~AudioDecoder() { close(); }

bool AudioDecoder::open(const char *path) {
    if (path == nullptr || std::strlen(path) == 0) {
        audioLog('E', TAG, 49, "(path == nullptr || strlen(path) == 0) failed, message: Invalid path!");
        return false;
    }
    int error = 0;
    auto reader = layers::openAudioFile(path, &error);
    if (!reader) {
        // A sound the game asked for by name: the engine's log says which file and why, once.
        OX_LOG_AT(LogLevel::ERROR, "AudioDecoder: cannot open %s: %s", path,
                  layers::audioOpenFailure(path, error).c_str());
        return false;
    }
    const layers::AudioFileInfo &info = reader->info();
    if (info.channels > 2) {
        audioLog('E', TAG, 65,
                 "(fileFormat.mChannelsPerFrame > 2) failed, message: Unsupported Format, channel count is greater than stereo!");
        return false;
    }
    if (info.frames <= 0) {
        audioLog('E', TAG, 90, "(totalFrames <= 0) failed, message: Total frames is 0, it's an invalid audio file: %s\n",
                 path);
        return false;
    }
    // Buffers are sized from the rate: a header declaring billions of hertz would make them huge.
    if (!(info.sampleRate >= MIN_SAMPLE_RATE && info.sampleRate <= MAX_SAMPLE_RATE)) {
        audioLog('E', TAG, 70, "(sampleRate out of range) failed, message: Sample rate %.0f Hz is outside 1 Hz-384 kHz: %s\n",
                 info.sampleRate, path);
        return false;
    }
    _reader = std::move(reader);
    _channelCount = info.channels;
    _bytesPerFrame = 2 * info.channels;
    _sampleRate = static_cast<uint32_t>(info.sampleRate);
    // A length beyond 32 bits is held at the largest valid index rather than wrapped to a
    // small count that would not match the data.
    _totalFrames = info.frames >= INVALID_FRAME_INDEX ? INVALID_FRAME_INDEX - 1 : static_cast<uint32_t>(info.frames);
    _isOpened = true;
    return true;
}

void AudioDecoder::close() {
    if (_isOpened) {
        _reader.reset();
        _totalFrames = 0;
        _bytesPerFrame = 0;
        _sampleRate = 0;
        _channelCount = 0;
        _isOpened = false;
    }
}

uint32_t AudioDecoder::read(uint32_t framesToRead, char *pcmBuf) {
    if (!isOpened()) {
        audioLog('E', TAG, 122, "(!isOpened()) failed, message: decoder isn't openned");
        return 0;
    }
    if (framesToRead == INVALID_FRAME_INDEX) {
        audioLog('E', TAG, 123, "(framesToRead == INVALID_FRAME_INDEX) failed, message: frameToRead is INVALID_FRAME_INDEX");
        return 0;
    }
    if (framesToRead == 0) {
        audioLog('E', TAG, 124, "(framesToRead == 0) failed, message: frameToRead is 0");
        return 0;
    }
    if (pcmBuf == nullptr) {
        audioLog('E', TAG, 125, "(pcmBuf == nullptr) failed, message: pcmBuf is nullptr");
        return 0;
    }
    return static_cast<uint32_t>(_reader->read(reinterpret_cast<int16_t *>(pcmBuf), framesToRead));
}

uint32_t AudioDecoder::readFixedFrames(uint32_t framesToRead, char *pcmBuf) {
    uint32_t framesRead = 0;
    while (framesRead < framesToRead) {
        const uint32_t n = read(framesToRead - framesRead, pcmBuf + static_cast<size_t>(framesRead) * _bytesPerFrame);
        if (n == 0) break;
        framesRead += n;
    }
    if (framesRead < framesToRead && pcmBuf != nullptr) {
        std::memset(pcmBuf + static_cast<size_t>(framesRead) * _bytesPerFrame, 0,
                    static_cast<size_t>(framesToRead - framesRead) * _bytesPerFrame);
    }
    return framesRead;
}

bool AudioDecoder::seek(uint32_t frameOffset) {
    if (!isOpened()) {
        audioLog('E', TAG, 160, "(!isOpened()) failed, message: decoder isn't openned");
        return false;
    }
    if (frameOffset == INVALID_FRAME_INDEX) {
        audioLog('E', TAG, 161, "(frameOffset == INVALID_FRAME_INDEX) failed, message: frameIndex is INVALID_FRAME_INDEX");
        return false;
    }
    return _reader->seek(frameOffset);
}

uint32_t AudioDecoder::tell() const {
    if (!isOpened()) {
        audioLog('E', TAG, 173, "(!isOpened()) failed, message: decoder isn't openned");
        return INVALID_FRAME_INDEX;
    }
    const int64_t frame = _reader->tell();
    return frame < 0 || frame >= INVALID_FRAME_INDEX ? INVALID_FRAME_INDEX : static_cast<uint32_t>(frame);
}

} // namespace ox
