#pragma once

#include "layers/audio-decoder/AudioFileReader.h"

namespace ox::layers::internal {

std::unique_ptr<AudioFileReader> openWithSndfile(const std::string &path, int *error);
std::unique_ptr<AudioFileReader> openWithFfmpeg(const std::string &path);

} // namespace ox::layers::internal
