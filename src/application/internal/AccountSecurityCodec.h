#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// Byte codings the account bridge needs for RSA keys sent by script as JSON Web Key members.
namespace ox::account {

// Base64url without padding ("-" and "_", "=" added up to a multiple of 4), decoded strictly as
// standard base64: any other character, misplaced padding or a lone final character fails.
std::optional<std::vector<uint8_t>> decodeBase64Url(std::string_view text);

// DER INTEGER of a non-negative big-endian number: its shortest form, with a 0x00 in front when
// the top bit is set.
std::vector<uint8_t> derInteger(const std::vector<uint8_t> &bigEndian);

// The big-endian number without its leading zero bytes (sizes of keys are counted on these).
std::vector<uint8_t> withoutLeadingZeros(const std::vector<uint8_t> &bigEndian);
// PKCS#1 RSAPublicKey as DER: SEQUENCE { INTEGER modulus, INTEGER exponent }, made by OpenSSL from
// the key built of both numbers. Empty when OpenSSL refuses them.
std::vector<uint8_t> derRsaPublicKey(const std::vector<uint8_t> &modulus, const std::vector<uint8_t> &exponent);

// Length of UTF-8 text in UTF-16 code units, or nullopt for text that is not valid UTF-8.
std::optional<size_t> utf16Length(std::string_view utf8);

} // namespace ox::account
