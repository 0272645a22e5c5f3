#include "base/Log.h"

#include <cstdarg>
#include <ctime>
#include <string_view>

namespace ox {

int32_t Log::slogLevel = static_cast<int32_t>(LogLevel::INFO);
FILE *Log::slogFile = nullptr;

namespace {
constexpr size_t LINE_CAPACITY = 4096;
const char *const LEVEL_NAMES[] = {"FATAL", "ERROR", "WARN", "INFO", "DEBUG"};

// Where the tree was built, as the compiler named this file: error sites print their source file
// ("[ERROR] file ...", "jsb: ERROR: File ...", "[SE_ERROR]  (...") and it is named from the
// tree's root instead.
constexpr std::string_view SELF = __FILE__;
constexpr std::string_view SELF_IN_TREE = "src/base/Log.cpp";
static_assert(SELF.size() >= SELF_IN_TREE.size() && SELF.substr(SELF.size() - SELF_IN_TREE.size()) == SELF_IN_TREE);
constexpr std::string_view TREE_ROOT = SELF.substr(0, SELF.size() - SELF_IN_TREE.size());

// Drops the tree's root from source positions in text[0, length); returns the new length.
size_t withSourcesInTree(char *text, size_t length) {
    if (TREE_ROOT.empty()) return length;
    size_t out = 0;
    for (size_t in = 0; in < length;) {
        const std::string_view rest(text + in, length - in);
        const bool atRoot = rest.substr(0, TREE_ROOT.size()) == TREE_ROOT;
        const bool afterPosition =
            out > 0 && (text[out - 1] == '(' || (out >= 5 && (std::string_view(text + out - 5, 5) == "file " ||
                                                              std::string_view(text + out - 5, 5) == "File ")));
        if (atRoot && afterPosition) {
            in += TREE_ROOT.size();
            continue;
        }
        text[out++] = text[in++];
    }
    return out;
}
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
        const size_t length = static_cast<size_t>(written) < room ? static_cast<size_t>(written) : room - 1;
        end += withSourcesInTree(line + n, length);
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
