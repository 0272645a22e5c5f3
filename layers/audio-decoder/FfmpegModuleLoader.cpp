#include <mutex>

#include "base/SharedModule.h"
#include "layers/audio-decoder/internal.h"

namespace ox::layers::internal {

namespace {
constexpr const char *FFMPEG_MODULE = "libox_ffmpeg_decoder.so";
}

std::unique_ptr<AudioFileReader> openWithFfmpeg(const std::string &path) {
    // FFmpeg pulls in a hundred libraries that few sessions need: the first file that libsndfile
    // cannot read loads them.
    using Open = AudioFileReader *(*)(const char *);
    static std::once_flag loaded;
    static Open open = nullptr;
    std::call_once(loaded, [] { open = reinterpret_cast<Open>(loadModuleSymbol(FFMPEG_MODULE, "oxOpenWithFfmpeg")); });
    return std::unique_ptr<AudioFileReader>(open ? open(path.c_str()) : nullptr);
}

} // namespace ox::layers::internal
