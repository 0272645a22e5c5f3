#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace ox::layers {

// RSASSA-PKCS1-v1_5 with SHA-256 of `message`, under a PKCS#1 RSAPublicKey given as DER.
// False for a key that does not parse, a weak public exponent or a signature that fails.
bool verifyRsaPkcs1Sha256(const std::vector<uint8_t> &rsaPublicKeyDer, std::string_view message,
                          const std::vector<uint8_t> &signature);

} // namespace ox::layers
