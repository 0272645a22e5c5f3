// Base64 decoding of arbitrary text, and encode/decode round trips of arbitrary bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "FuzzCheck.h"
#include "base/Base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > UINT32_MAX / 2) {
        return 0;
    }
    const auto length = static_cast<uint32_t>(size);
    unsigned char *decoded = nullptr;
    const uint32_t decodedLength = base64Decode(data, length, &decoded);
    ox::fuzz::verdict(length == 0 || (decoded != nullptr && decodedLength > 0));
    std::free(decoded);

    char *encoded = nullptr;
    const uint32_t encodedLength = base64Encode(data, length, &encoded);
    if (encoded == nullptr || std::strlen(encoded) != encodedLength) {
        std::abort();
    }
    unsigned char *back = nullptr;
    const uint32_t backLength = base64Decode(reinterpret_cast<unsigned char *>(encoded), encodedLength, &back);
    if (back == nullptr || backLength != length || (length > 0 && std::memcmp(back, data, length) != 0)) {
        std::abort();
    }
    std::free(back);
    std::free(encoded);
    return 0;
}
