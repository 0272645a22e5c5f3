#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "base/std/any.h"

// Numbered engine diagnostics: an id and a mode become a sentence that points to the
// error map, parameters fill the message template, and the result is logged at the mode's level.
namespace ox::debug {

enum class DebugMode : int32_t { LOG = 1, ASSERT = 2, WARN = 3, ERROR = 4 };

extern const char *const ERROR_MAP_URL;

const std::string &getPrefixTag(DebugMode mode);
int32_t getLogLevel(DebugMode mode);
// "<tag> <id>, please go to <error map>#<id> to see details." (at most 1023 characters)
std::string getTypedFormatter(DebugMode mode, uint32_t id);
// args[0] is a placeholder that is never read; args[1..argc] are the parameters.
void printLog(DebugMode mode, const std::string &format, oxstd::any *args, int argc);

template <typename... Args>
void logWithMode(DebugMode mode, uint32_t id, Args &&...params) {
    oxstd::any args[] = {0, oxstd::any(std::forward<Args>(params))...};
    printLog(mode, getTypedFormatter(mode, id), args, static_cast<int>(sizeof...(Args)));
}

template <typename... Args>
void logID(uint32_t id, Args &&...params) { logWithMode(DebugMode::LOG, id, std::forward<Args>(params)...); }

template <typename... Args>
void warnID(uint32_t id, Args &&...params) { logWithMode(DebugMode::WARN, id, std::forward<Args>(params)...); }

template <typename... Args>
void errorID(uint32_t id, Args &&...params) { logWithMode(DebugMode::ERROR, id, std::forward<Args>(params)...); }

template <typename... Args>
void assertID(bool condition, uint32_t id, Args &&...params) {
    if (!condition) {
        logWithMode(DebugMode::ASSERT, id, std::forward<Args>(params)...);
    }
}

} // namespace ox::debug
