#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace ox {

enum class LogLevel : int32_t { FATAL = 0, ERROR = 1, WARN = 2, INFO = 3, DEBUG = 4 };

// Accepted and ignored by the logger; every call site passes 0.
using LogType = int32_t;

class Log {
public:
    // Messages of level L are written when slogLevel >= L. The test lives at the call site
    // (see OX_LOG_AT) so that a suppressed message costs one comparison.
    static int32_t slogLevel;

    // Formats one line "HH:MM:SS [LEVEL]: message\n" (at most 4096 bytes) and writes it to
    // standard output, and to the log file when one is open. Does not look at the threshold.
    static void logMessage(LogType type, LogLevel level, const char *format, ...)
        __attribute__((format(printf, 3, 4)));

    // Kept for callers that ask for a log file; the engine never opens one.
    static void setLogFile(const std::string &path);
    static void close();

private:
    static FILE *slogFile;
};

inline bool logEnabled(LogLevel level) { return Log::slogLevel >= static_cast<int32_t>(level); }

} // namespace ox

#define OX_LOG_AT(level, ...)                                        \
    do {                                                             \
        if (::ox::logEnabled(level)) {                               \
            ::ox::Log::logMessage(0, level, __VA_ARGS__);            \
        }                                                            \
    } while (false)

#define OX_LOGD(...) OX_LOG_AT(::ox::LogLevel::DEBUG, __VA_ARGS__)
#define OX_LOGI(...) OX_LOG_AT(::ox::LogLevel::INFO, __VA_ARGS__)
#define OX_LOGW(...) OX_LOG_AT(::ox::LogLevel::WARN, __VA_ARGS__)
#define OX_LOGF(...) OX_LOG_AT(::ox::LogLevel::FATAL, __VA_ARGS__)
// Error sites first say where the error happened, then what it was.
#define OX_LOGE(...)                                                                    \
    do {                                                                                \
        OX_LOG_AT(::ox::LogLevel::ERROR, "[ERROR] file %s: line %d ", __FILE__, __LINE__); \
        OX_LOG_AT(::ox::LogLevel::ERROR, __VA_ARGS__);                                  \
    } while (false)

// The checked failure: when `condition` holds, logs the message through `log` and returns `result`
// from the calling function. A function returning void leaves `result` empty:
// OX_FAIL_IF(!ready, , "not ready").
#define OX_RETURN_IF_LOGGED(log, condition, result, ...) \
    do {                                                 \
        if (condition) {                                 \
            log(__VA_ARGS__);                            \
            return result;                               \
        }                                                \
    } while (false)

// An error, logged as an error site does (where, then what).
#define OX_FAIL_IF(condition, result, ...) OX_RETURN_IF_LOGGED(OX_LOGE, condition, result, __VA_ARGS__)
// A failure the engine goes on without (a refused input, a missing optional service): a warning.
#define OX_WARN_FAIL_IF(condition, result, ...) OX_RETURN_IF_LOGGED(OX_LOGW, condition, result, __VA_ARGS__)
