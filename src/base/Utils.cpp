#include "base/Utils.h"

#include <clocale>
#include <cstdlib>
#include <cstring>

// The linked basic backend: a frame is the loader's symbol name (or its address) and the module
// it lies in, never a source location, so a trace reads the same whatever debug information the
// build kept.
#ifndef BOOST_STACKTRACE_LINK
    #define BOOST_STACKTRACE_LINK
#endif
#include <boost/stacktrace.hpp>

namespace ox::utils {

namespace {
locale_t cLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}
} // namespace

double strtodC(const char *text, char **end) { return strtod_l(text, end, cLocale()); }

float strtofC(const char *text, char **end) { return strtof_l(text, end, cLocale()); }

double atof(const char *text) {
    if (text == nullptr) {
        return 0.0;
    }
    constexpr size_t BUFFER_SIZE = 256;
    constexpr size_t MAX_FRACTION_DIGITS = 7;
    char buffer[BUFFER_SIZE];
    std::strncpy(buffer, text, BUFFER_SIZE - 1);
    buffer[BUFFER_SIZE - 1] = '\0';

    // Cutting the text keeps the seventh fraction digit as written instead of rounding it.
    if (const char *point = std::strchr(buffer, '.')) {
        const size_t index = static_cast<size_t>(point - buffer);
        if (index < BUFFER_SIZE - MAX_FRACTION_DIGITS - 1) {
            buffer[index + MAX_FRACTION_DIGITS + 1] = '\0';
        }
    }
    return strtodC(buffer);
}

uint32_t nextPOT(uint32_t x) {
    x = x - 1;
    x |= x >> 1;
    x |= x >> 2;
    x |= x >> 4;
    x |= x >> 8;
    x |= x >> 16;
    return x + 1;
}

std::string getStacktrace(uint32_t skip, uint32_t maxDepth) {
    if (maxDepth == 0) {
        return {};
    }
    return boost::stacktrace::to_string(boost::stacktrace::stacktrace(skip, maxDepth));
}

} // namespace ox::utils
