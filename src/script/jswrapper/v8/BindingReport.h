#pragma once

#include "base/Log.h"

// Two ERROR lines: where the binding or conversion failed, then what failed.
#define SE_REPORT_DETAIL(funcName, ...)                                                              \
    do {                                                                                             \
        if (::ox::logEnabled(::ox::LogLevel::ERROR)) {                                               \
            ::ox::Log::logMessage(0, ::ox::LogLevel::ERROR, "jsb: ERROR: File %s: Line: %d, Function: %s\n", \
                                  __FILE__, __LINE__, funcName);                                     \
            ::ox::Log::logMessage(0, ::ox::LogLevel::ERROR, __VA_ARGS__);                            \
        }                                                                                            \
    } while (false)
