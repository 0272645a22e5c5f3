#include "layers/audio-decoder/AudioFileReader.h"

#include <mutex>

#include "layers/audio-decoder/internal.h"

namespace ox::layers {

namespace {
std::mutex gHookMutex;
AudioFileOpenHook gHook;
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
    AudioFileOpenHook hook;
    {
        std::lock_guard<std::mutex> lock(gHookMutex);
        hook = gHook;
    }
    return hook ? hook(path, error) : openAudioFileDirect(path, error);
}

void setAudioFileOpenHookForTesting(AudioFileOpenHook hook) {
    std::lock_guard<std::mutex> lock(gHookMutex);
    gHook = std::move(hook);
}

} // namespace ox::layers
