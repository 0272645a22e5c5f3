#pragma once

#include <cstdint>
#include <string>

namespace ox::utils {

// The decimal prefix of the text as strtod/strtof read it in the C locale, whatever locale the
// process runs in (a '.' is always the decimal point); no prefix gives 0.
double strtodC(const char *text, char **end = nullptr);
float strtofC(const char *text, char **end = nullptr);

// Decimal text to double with at most seven digits kept after the point, so that values
// written by different tools read back alike. A null text gives 0.0.
double atof(const char *text);

// Smallest power of two >= x on 32-bit values: nextPOT(0) = 0, values above 2^31 wrap to 0.
uint32_t nextPOT(uint32_t x);

// The calling thread's stack, one line per frame (" 0# name at file:line"), after skipping
// `skip` frames and keeping at most `maxDepth`; empty when maxDepth is 0 or nothing is found.
std::string getStacktrace(uint32_t skip = 0, uint32_t maxDepth = UINT32_MAX);

} // namespace ox::utils
