#pragma once

#include <cstddef>

// The four Unicode operations the UTF-8 string helpers need, named after the vectorised
// library that may replace this implementation later. Lengths are in code units.
namespace ox::utf {

bool validate_utf8(const char *buf, size_t len);
// UTF-16 units needed for valid UTF-8 input.
size_t utf16_length_from_utf8(const char *buf, size_t len);
// Converts valid UTF-8; returns the units written, 0 on invalid input.
size_t convert_utf8_to_utf16le(const char *buf, size_t len, char16_t *out);
bool validate_utf16le(const char16_t *buf, size_t len);

} // namespace ox::utf
