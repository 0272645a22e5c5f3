#pragma once

#include <cstdint>
#include <string>

namespace ox {

// The standard RFC 4648 alphabet.
extern const std::string alphabet;

// Whether `c` is one of the 64 letters of the alphabet ("=" is not).
bool isBase64Letter(unsigned char c);

// Decodes into `out`, which must hold inLength / 4 * 3 + 1 bytes. Bytes outside the alphabet are
// skipped; "=" ends the data; a final group without "=" is dropped. Returns 0, or 1 when a group
// ends after one character. *outLength receives the bytes written in both cases.
int doBase64Decode(const unsigned char *in, uint32_t inLength, unsigned char *out, uint32_t *outLength);
// Encodes into `out`, which must hold (inLength + 2) / 3 * 4 + 1 bytes, and appends a NUL.
void doBase64Encode(const unsigned char *in, uint32_t inLength, char *out);

} // namespace ox

// malloc result the caller frees. Returns the decoded length, 0 (and a null *out) on failure.
uint32_t base64Decode(const unsigned char *in, uint32_t inLength, unsigned char **out);
// malloc result with a trailing NUL. Returns the encoded length (even when *out is null because
// the allocation failed).
uint32_t base64Encode(const unsigned char *in, uint32_t inLength, char **out);
