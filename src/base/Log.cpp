#include "base/Log.h"

#include <cstdarg>
#include <ctime>

namespace ox {

int32_t Log::slogLevel = static_cast<int32_t>(LogLevel::INFO);
FILE *Log::slogFile = nullptr;

namespace {
constexpr size_t LINE_CAPACITY = 4096;
const char *const LEVEL_NAMES[] = {"FATAL", "ERROR", "WARN", "INFO", "DEBUG"};
} // namespace

void Log::logMessage(LogType /*type*/, LogLevel level, const char *format, ...) {
    char line[LINE_CAPACITY];

    time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    int n = snprintf(line, LINE_CAPACITY, "%02d:%02d:%02d [%s]: ", local.tm_hour, local.tm_min, local.tm_sec,
                     LEVEL_NAMES[static_cast<int32_t>(level)]);

    // Room for the message, a newline and the terminator: the message is cut at 4092 - n characters.
    const size_t room = LINE_CAPACITY - 3 - static_cast<size_t>(n);
    va_list args;
    va_start(args, format);
    int written = vsnprintf(line + n, room, format, args);
    va_end(args);

    size_t end = static_cast<size_t>(n);
    if (written > 0) {
        end += static_cast<size_t>(written) < room ? static_cast<size_t>(written) : room - 1;
    }
    line[end] = '\n';
    line[end + 1] = '\0';

    if (slogFile) {
        fwrite(line, 1, end + 1, slogFile);
        fflush(slogFile);
    }
    fwrite(line, 1, end + 1, stdout);
}

void Log::setLogFile(const std::string & /*path*/) {}

void Log::close() {
    if (slogFile) {
        fclose(slogFile);
        slogFile = nullptr;
    }
}

} // namespace ox
