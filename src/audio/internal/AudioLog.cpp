#include "audio/internal/AudioLog.h"

#include <cstdarg>
#include <cstdio>
#include <algorithm>
#include <cstring>

namespace ox::audio_internal {

void audioLog(char level, const char *source, int line, const char *format, ...) {
    char text[1024];
    int used = std::snprintf(text, sizeof(text), "%c/%s (%d): ", level, source, line);
    if (used < 0) return;
    va_list args;
    va_start(args, format);
    const int body = std::vsnprintf(text + used, sizeof(text) - static_cast<size_t>(used), format, args);
    va_end(args);
    if (body > 0) used += body;
    size_t length = std::min(static_cast<size_t>(used), sizeof(text) - 2);
    if (length == 0 || text[length - 1] != '\n') text[length++] = '\n';
    // One write per line keeps lines of different threads apart.
    std::fwrite(text, 1, length, stdout);
    std::fflush(stdout);
}

} // namespace ox::audio_internal
