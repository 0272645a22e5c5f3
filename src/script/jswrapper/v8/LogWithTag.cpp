#include "script/jswrapper/v8/LogWithTag.h"

#include <cstdarg>
#include <cstdio>

namespace se {

void logWithTag(ox::LogLevel level, const char *tag, const char *format, ...) {
    if (!ox::logEnabled(level)) {
        return;
    }
    char message[512];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    ox::Log::logMessage(0, level, "%s %s", tag, message);
}

} // namespace se
