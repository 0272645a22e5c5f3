#pragma once

#include <cstdint>

// XXTEA (Corrected Block TEA) over a byte buffer with a byte-string key.
// Layout: the plaintext packed little-endian into 32-bit words, then one word with the plaintext
// length, all enciphered together. The key is its first 16 bytes, zero-padded when shorter.
// Both functions return a malloc buffer followed by one uncounted NUL; the caller frees it.

// Never fails for valid arguments; *outLength is set to the enciphered length.
unsigned char *xxtea_encrypt(const unsigned char *data, uint32_t dataLength, const unsigned char *key,
                             uint32_t keyLength, uint32_t *outLength);

// Null (and *outLength 0) when the data does not decipher to a consistent length: wrong key,
// damaged data, or 4 bytes and less.
unsigned char *xxtea_decrypt(const unsigned char *data, uint32_t dataLength, const unsigned char *key,
                             uint32_t keyLength, uint32_t *outLength);
