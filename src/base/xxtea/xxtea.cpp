#include "base/xxtea/xxtea.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/Log.h"

namespace {

constexpr uint32_t DELTA = 0x9E3779B9U;

struct Key {
    uint32_t words[4]{};
};

Key prepareKey(const unsigned char *key, uint32_t keyLength) {
    unsigned char bytes[16]{};
    if (key != nullptr) {
        std::memcpy(bytes, key, keyLength < 16 ? keyLength : 16);
    }
    Key k;
    for (int i = 0; i < 4; ++i) {
        k.words[i] = static_cast<uint32_t>(bytes[4 * i]) | static_cast<uint32_t>(bytes[4 * i + 1]) << 8 |
                     static_cast<uint32_t>(bytes[4 * i + 2]) << 16 | static_cast<uint32_t>(bytes[4 * i + 3]) << 24;
    }
    return k;
}

// Words for `length` bytes, the last partial one zero-filled; `extra` more zero words follow.
std::vector<uint32_t> pack(const unsigned char *data, uint32_t length, uint32_t extra) {
    const uint32_t words = static_cast<uint32_t>((static_cast<uint64_t>(length) + 3) / 4);
    std::vector<uint32_t> out(static_cast<size_t>(words) + extra, 0);
    for (uint32_t i = 0; i < length; ++i) {
        out[i >> 2] |= static_cast<uint32_t>(data[i]) << ((i & 3U) << 3);
    }
    return out;
}

unsigned char *unpack(const std::vector<uint32_t> &words, uint32_t length) {
    auto *out = static_cast<unsigned char *>(std::malloc(static_cast<size_t>(length) + 1));
    if (out == nullptr) {
        return nullptr;
    }
    for (uint32_t i = 0; i < length; ++i) {
        out[i] = static_cast<unsigned char>(words[i >> 2] >> ((i & 3U) << 3));
    }
    out[length] = 0;
    return out;
}

inline uint32_t mx(uint32_t sum, uint32_t y, uint32_t z, uint32_t p, uint32_t e, const Key &k) {
    return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (k.words[(p & 3U) ^ e] ^ z));
}

void encipher(uint32_t *v, uint32_t n, const Key &k) {
    uint32_t z = v[n - 1];
    uint32_t sum = 0;
    for (uint32_t rounds = 6 + 52 / n; rounds > 0; --rounds) {
        sum += DELTA;
        const uint32_t e = (sum >> 2) & 3U;
        uint32_t p = 0;
        for (; p < n - 1; ++p) {
            const uint32_t y = v[p + 1];
            z = v[p] += mx(sum, y, z, p, e, k);
        }
        const uint32_t y = v[0];
        z = v[n - 1] += mx(sum, y, z, p, e, k);
    }
}

void decipher(uint32_t *v, uint32_t n, const Key &k) {
    uint32_t y = v[0];
    uint32_t sum = (6 + 52 / n) * DELTA;
    while (sum != 0) {
        const uint32_t e = (sum >> 2) & 3U;
        uint32_t p = n - 1;
        for (; p > 0; --p) {
            const uint32_t z = v[p - 1];
            y = v[p] -= mx(sum, y, z, p, e, k);
        }
        const uint32_t z = v[n - 1];
        y = v[0] -= mx(sum, y, z, p, e, k);
        sum -= DELTA;
    }
}

} // namespace

unsigned char *xxtea_encrypt(const unsigned char *data, uint32_t dataLength, const unsigned char *key,
                             uint32_t keyLength, uint32_t *outLength) {
    *outLength = 0;
    // The enciphered length is a 32-bit count: 4 bytes of length word plus padding must fit.
    OX_FAIL_IF(dataLength > UINT32_MAX - 7, nullptr, "xxtea: data of %u bytes is too long to encrypt", dataLength);
    if (data == nullptr && dataLength != 0) {
        return nullptr;
    }
    const Key k = prepareKey(key, keyLength);
    std::vector<uint32_t> v = pack(data, dataLength, 1);
    const auto n = static_cast<uint32_t>(v.size());
    v[n - 1] = dataLength;
    if (dataLength != 0) {
        encipher(v.data(), n, k);
    }
    unsigned char *out = unpack(v, n * 4);
    if (out != nullptr) {
        *outLength = n * 4;
    }
    return out;
}

unsigned char *xxtea_decrypt(const unsigned char *data, uint32_t dataLength, const unsigned char *key,
                             uint32_t keyLength, uint32_t *outLength) {
    *outLength = 0;
    if (data == nullptr || dataLength == 0) {
        return nullptr;
    }
    std::vector<uint32_t> v = pack(data, dataLength, 0);
    const auto n = static_cast<uint32_t>(v.size());
    // One word holds nothing but the length; such input never came from xxtea_encrypt of data.
    if (n < 2) {
        return nullptr;
    }
    decipher(v.data(), n, prepareKey(key, keyLength));
    const uint64_t m = v[n - 1];
    const uint64_t total = static_cast<uint64_t>(n) * 4;
    if (m + 7 < total || m > total - 4) {
        return nullptr;
    }
    unsigned char *out = unpack(v, static_cast<uint32_t>(m));
    if (out != nullptr) {
        *outLength = static_cast<uint32_t>(m);
    }
    return out;
}
