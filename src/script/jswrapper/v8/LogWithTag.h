#pragma once

#include "base/Log.h"

namespace se {

// One log line "<tag> <message>" at the given level; the message is cut at 511 characters.
void logWithTag(ox::LogLevel level, const char *tag, const char *format, ...) __attribute__((format(printf, 3, 4)));

} // namespace se

// Argument-count and other binding diagnostics; the text starts with the source position.
#define SE_REPORT_ERROR(fmt, ...) \
    ::se::logWithTag(::ox::LogLevel::ERROR, "[SE_ERROR]", " (%s, %d): " fmt, __FILE__, __LINE__, ##__VA_ARGS__)
