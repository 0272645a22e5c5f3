#pragma once

#include <cstdint>

namespace ox {

// A file's decoded format as script-side PCM access sees it; all zero when the file could not
// be read.
struct PCMHeader {
    uint32_t totalFrames{0};
    uint32_t bytesPerFrame{0};
    uint32_t sampleRate{0};
    uint32_t channelCount{0};
    int audioFormat{0}; // 3: 16-bit signed samples
};

} // namespace ox
