#include "base/Base64.h"

#include <cstdlib>

#include "base/Log.h"

namespace ox {

namespace {
constexpr char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
static_assert(sizeof(LETTERS) == 64 + 1);
} // namespace

const std::string alphabet = LETTERS;

namespace {

struct DecodeTable {
    bool inAlphabet[256]{};
    unsigned char value[256]{};
    constexpr DecodeTable() {
        for (int i = 0; i < 64; ++i) {
            const auto c = static_cast<unsigned char>(LETTERS[i]);
            inAlphabet[c] = true;
            value[c] = static_cast<unsigned char>(i);
        }
    }
};
// Built at compile time: decoding shares no mutable state between threads.
constexpr DecodeTable TABLE;

} // namespace

bool isBase64Letter(unsigned char c) { return TABLE.inAlphabet[c]; }

int doBase64Decode(const unsigned char *in, uint32_t inLength, unsigned char *out, uint32_t *outLength) {
    uint32_t bits = 0;
    int count = 0;
    uint32_t written = 0;
    int result = 0;
    for (uint32_t i = 0; i < inLength; ++i) {
        const unsigned char c = in[i];
        if (c == '=') {
            if (count == 1) {
                OX_LOGE("base64Decode: encoding incomplete: at least 2 bits missing");
                result = 1;
            } else if (count == 2) {
                out[written++] = static_cast<unsigned char>(bits >> 10);
            } else if (count == 3) {
                out[written++] = static_cast<unsigned char>(bits >> 16);
                out[written++] = static_cast<unsigned char>(bits >> 8);
            }
            break;
        }
        if (!TABLE.inAlphabet[c]) {
            continue;
        }
        bits += TABLE.value[c];
        if (++count == 4) {
            out[written++] = static_cast<unsigned char>(bits >> 16);
            out[written++] = static_cast<unsigned char>(bits >> 8);
            out[written++] = static_cast<unsigned char>(bits);
            bits = 0;
            count = 0;
        } else {
            bits <<= 6;
        }
    }
    *outLength = written;
    return result;
}

void doBase64Encode(const unsigned char *in, uint32_t inLength, char *out) {
    uint32_t i = 0;
    uint32_t o = 0;
    for (; i + 3 <= inLength; i += 3) {
        const uint32_t group = static_cast<uint32_t>(in[i]) << 16 | static_cast<uint32_t>(in[i + 1]) << 8 | in[i + 2];
        out[o++] = alphabet[group >> 18];
        out[o++] = alphabet[(group >> 12) & 63];
        out[o++] = alphabet[(group >> 6) & 63];
        out[o++] = alphabet[group & 63];
    }
    const uint32_t rest = inLength - i;
    if (rest > 0) {
        uint32_t group = static_cast<uint32_t>(in[i]) << 16;
        if (rest == 2) {
            group |= static_cast<uint32_t>(in[i + 1]) << 8;
        }
        out[o++] = alphabet[group >> 18];
        out[o++] = alphabet[(group >> 12) & 63];
        out[o++] = rest == 2 ? alphabet[(group >> 6) & 63] : '=';
        out[o++] = '=';
    }
    out[o] = '\0';
}

} // namespace ox

uint32_t base64Decode(const unsigned char *in, uint32_t inLength, unsigned char **out) {
    *out = static_cast<unsigned char *>(std::malloc(static_cast<size_t>(inLength / 4) * 3 + 1));
    if (*out == nullptr) {
        return 0;
    }
    uint32_t length = 0;
    if (ox::doBase64Decode(in, inLength, *out, &length) != 0) {
        std::free(*out);
        *out = nullptr;
        return 0;
    }
    return length;
}

uint32_t base64Encode(const unsigned char *in, uint32_t inLength, char **out) {
    const uint64_t wide = (static_cast<uint64_t>(inLength) + 2) / 3 * 4;
    // The encoded length is a 32-bit count like every buffer length here.
    if (wide >= UINT32_MAX) {
        *out = nullptr;
        return 0;
    }
    const auto length = static_cast<uint32_t>(wide);
    *out = static_cast<char *>(std::malloc(static_cast<size_t>(length) + 1));
    if (*out != nullptr) {
        ox::doBase64Encode(in, inLength, *out);
    }
    return length;
}
