#include "layers/audio-decoder/AudioFileReader.h"

#include <mutex>

#include "layers/audio-decoder/internal.h"

namespace ox::layers {

namespace {
std::mutex gOpenerMutex;
AudioFileOpener gOpener;
} // namespace

std::unique_ptr<AudioFileReader> openAudioFileDirect(const std::string &path, int *error) {
    int sndfileError = 0;
    if (auto reader = internal::openWithSndfile(path, &sndfileError)) {
        *error = 0;
        return reader;
    }
    if (auto reader = internal::openWithFfmpeg(path)) {
        *error = 0;
        return reader;
    }
    *error = sndfileError != 0 ? sndfileError : 1;
    return nullptr;
}

std::unique_ptr<AudioFileReader> openAudioFile(const std::string &path, int *error) {
    AudioFileOpener opener;
    {
        std::lock_guard<std::mutex> lock(gOpenerMutex);
        opener = gOpener;
    }
    return opener ? opener(path, error) : openAudioFileDirect(path, error);
}

void setAudioFileOpener(AudioFileOpener opener) {
    std::lock_guard<std::mutex> lock(gOpenerMutex);
    gOpener = std::move(opener);
}

} // namespace ox::layers
