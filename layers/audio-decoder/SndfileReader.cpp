#include <sndfile.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "layers/audio-decoder/internal.h"

namespace ox::layers::internal {

namespace {

class SndfileReader final : public AudioFileReader {
public:
    SndfileReader(SNDFILE *file, const SF_INFO &sfInfo) : _file(file) {
        _info.frames = sfInfo.frames;
        _info.sampleRate = sfInfo.samplerate;
        _info.channels = static_cast<uint32_t>(sfInfo.channels);
    }
    ~SndfileReader() override { sf_close(_file); }

    const AudioFileInfo &info() const override { return _info; }
    int64_t read(int16_t *out, int64_t frames) override {
        if (frames <= 0) return 0;
        const sf_count_t n = sf_readf_short(_file, out, frames);
        return n > 0 ? n : 0;
    }
    bool seek(int64_t frame) override { return frame >= 0 && sf_seek(_file, frame, SEEK_SET) == frame; }
    int64_t tell() override { return sf_seek(_file, 0, SEEK_CUR); }

private:
    SNDFILE *_file;
    AudioFileInfo _info;
};

} // namespace

std::unique_ptr<AudioFileReader> openWithSndfile(const std::string &path, int *error) {
    SF_INFO sfInfo{};
    SNDFILE *file = sf_open(path.c_str(), SFM_READ, &sfInfo);
    if (!file) {
        *error = sf_error(nullptr);
        return nullptr;
    }
    if (sfInfo.channels <= 0 || sfInfo.samplerate <= 0) {
        sf_close(file);
        *error = SF_ERR_UNRECOGNISED_FORMAT;
        return nullptr;
    }
    // Decoders of float data (Vorbis, Opus, MP3, float WAV) may overshoot full scale; clip
    // rather than let the integer conversion wrap.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return std::make_unique<SndfileReader>(file, sfInfo);
}

} // namespace ox::layers::internal

namespace ox::layers {

std::string audioOpenFailure(const std::string &path, int error) {
    // libsndfile keeps the system's reason in a buffer every thread shares: asked again here.
    if (error == SF_ERR_SYSTEM && ::access(path.c_str(), R_OK) != 0) return std::strerror(errno);
    const char *text = sf_error_number(error);
    return text != nullptr ? text : "unknown error " + std::to_string(error);
}

} // namespace ox::layers
