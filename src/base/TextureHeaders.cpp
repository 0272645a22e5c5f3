#include "base/TextureHeaders.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t ASTC_HEADER_SIZE = 16;
constexpr size_t PKM_HEADER_SIZE = 16;
constexpr size_t MIPMAP_TABLE_OFFSET = 8;

uint32_t readLE32(const unsigned char *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
uint32_t readLE24(const unsigned char *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
}
uint32_t readBE16(const unsigned char *p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }

bool inRange(unsigned v, unsigned lo, unsigned hi) { return v >= lo && v <= hi; }

bool isAstc2DBlockSide(unsigned v) { return v == 4 || v == 5 || v == 6 || v == 8 || v == 10 || v == 12; }

enum PkmField : size_t { VERSION = 4, FORMAT = 6, PADDED_WIDTH = 8, PADDED_HEIGHT = 10, WIDTH = 12, HEIGHT = 14 };

bool pkmIsValid(const unsigned char *header, size_t length, const char version[2], bool (*formatOk)(uint32_t)) {
    if (header == nullptr || length < PKM_HEADER_SIZE || std::memcmp(header, "PKM ", 4) != 0 ||
        header[VERSION] != version[0] || header[VERSION + 1] != version[1]) {
        return false;
    }
    if (!formatOk(readBE16(header + FORMAT))) {
        return false;
    }
    const uint32_t paddedWidth = readBE16(header + PADDED_WIDTH);
    const uint32_t paddedHeight = readBE16(header + PADDED_HEIGHT);
    const uint32_t width = readBE16(header + WIDTH);
    const uint32_t height = readBE16(header + HEIGHT);
    return paddedWidth >= width && paddedWidth < width + 4 && paddedHeight >= height && paddedHeight < height + 4;
}

} // namespace

namespace ox {

bool isCompressedMipmap(const unsigned char *data, size_t dataLength) {
    return data != nullptr && dataLength >= 4 && std::memcmp(data, "CMIP", 4) == 0;
}

bool isValidAstcHeader(const unsigned char *header, size_t length) {
    if (header == nullptr || length < ASTC_HEADER_SIZE || readLE32(header) != 0x5CA1AB13U) {
        return false;
    }
    const unsigned bw = header[4];
    const unsigned bh = header[5];
    const unsigned bd = header[6];
    if (inRange(bw, 3, 6) && inRange(bh, 3, 6) && inRange(bd, 3, 6)) {
        return true;
    }
    return bd == 1 && isAstc2DBlockSide(bw) && isAstc2DBlockSide(bh);
}

uint32_t astcImageWidth(const unsigned char *header) { return readLE24(header + 7); }
uint32_t astcImageHeight(const unsigned char *header) { return readLE24(header + 10); }

} // namespace ox

unsigned char *getChunk(const unsigned char *data, size_t dataLength, uint32_t index, uint32_t *chunkLength) {
    *chunkLength = 0;
    if (!ox::isCompressedMipmap(data, dataLength) || dataLength < MIPMAP_TABLE_OFFSET) {
        return nullptr;
    }
    const uint32_t count = readLE32(data + 4);
    if (index >= count) {
        return nullptr;
    }
    // Table and chunks are checked against the data in 64-bit arithmetic so no count overflows.
    const uint64_t tableEnd = MIPMAP_TABLE_OFFSET + 4ULL * count;
    if (tableEnd > dataLength) {
        return nullptr;
    }
    uint64_t offset = tableEnd;
    for (uint32_t i = 0; i < index; ++i) {
        offset += readLE32(data + MIPMAP_TABLE_OFFSET + 4ULL * i);
    }
    const uint32_t length = readLE32(data + MIPMAP_TABLE_OFFSET + 4ULL * index);
    if (offset > dataLength || length > dataLength - offset) {
        return nullptr;
    }
    auto *chunk = static_cast<unsigned char *>(std::malloc(length == 0 ? 1 : length));
    if (chunk == nullptr) {
        return nullptr;
    }
    std::memcpy(chunk, data + offset, length);
    *chunkLength = length;
    return chunk;
}

bool etc1_pkm_is_valid(const unsigned char *header, size_t length) {
    return pkmIsValid(header, length, "10", [](uint32_t format) { return format == 0; });
}
uint32_t etc1_pkm_get_width(const unsigned char *header) { return readBE16(header + WIDTH); }
uint32_t etc1_pkm_get_height(const unsigned char *header) { return readBE16(header + HEIGHT); }

bool etc2_pkm_is_valid(const unsigned char *header, size_t length) {
    return pkmIsValid(header, length, "20", [](uint32_t format) { return format == 1 || format == 3; });
}
uint32_t etc2_pkm_get_width(const unsigned char *header) { return readBE16(header + WIDTH); }
uint32_t etc2_pkm_get_height(const unsigned char *header) { return readBE16(header + HEIGHT); }
uint32_t etc2_pkm_get_format(const unsigned char *header) { return readBE16(header + FORMAT); }
