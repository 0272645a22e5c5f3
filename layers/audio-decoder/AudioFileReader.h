#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ox::layers {

struct AudioFileInfo {
    int64_t frames{0};       // length as the file reports it
    double sampleRate{0.0};  // Hz
    uint32_t channels{0};
};

// One open audio file delivering 16-bit signed interleaved PCM at the file's own rate and
// channel count. Not thread-safe: one reader belongs to one thread at a time.
class AudioFileReader {
public:
    virtual ~AudioFileReader() = default;
    virtual const AudioFileInfo &info() const = 0;
    // Up to `frames` frames into `out`; 0 at the end of the data or on a decoding error.
    virtual int64_t read(int16_t *out, int64_t frames) = 0;
    // Positions the next read at `frame`; false when the file cannot go there.
    virtual bool seek(int64_t frame) = 0;
    // Frame of the next read, or -1.
    virtual int64_t tell() = 0;
};

// Opens `path` with libsndfile (WAV, AIFF, CAF, FLAC, Vorbis, Opus, MP3), then with FFmpeg for
// what libsndfile does not read. On failure returns null with libsndfile's error number in
// `*error` (never 0).
std::unique_ptr<AudioFileReader> openAudioFile(const std::string &path, int *error);
// Why `path` could not be opened, from the error number openAudioFile gave: the system's reason
// when the file could not be read at all, else libsndfile's ("Format not recognised.", ...).
std::string audioOpenFailure(const std::string &path, int error);

// The opener behind openAudioFile: by default openAudioFileDirect. Another opener (a caller's
// own file source, or a test's failing or slow one) may call openAudioFileDirect and wrap or
// replace what it gives. An empty function restores the default.
using AudioFileOpener = std::function<std::unique_ptr<AudioFileReader>(const std::string &path, int *error)>;
void setAudioFileOpener(AudioFileOpener opener);
std::unique_ptr<AudioFileReader> openAudioFileDirect(const std::string &path, int *error);

} // namespace ox::layers
