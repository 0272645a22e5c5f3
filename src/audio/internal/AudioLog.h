#pragma once

namespace ox::audio_internal {

// One diagnostic line straight to standard output: "<level>/<source> (<line>): <message>".
// A message that ends in a newline is not given a second one.
void audioLog(char level, const char *source, int line, const char *format, ...) __attribute__((format(printf, 4, 5)));

} // namespace ox::audio_internal
