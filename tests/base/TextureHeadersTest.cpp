#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/TextureHeaders.h"

namespace {

using Bytes = std::vector<unsigned char>;

void putLE32(Bytes &b, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
}

Bytes mipmap(const std::vector<std::string> &chunks) {
    Bytes b{'C', 'M', 'I', 'P'};
    putLE32(b, static_cast<uint32_t>(chunks.size()));
    for (const auto &c : chunks) {
        putLE32(b, static_cast<uint32_t>(c.size()));
    }
    for (const auto &c : chunks) {
        b.insert(b.end(), c.begin(), c.end());
    }
    return b;
}

std::string chunk(const Bytes &data, uint32_t index, size_t length) {
    uint32_t n = 77;
    unsigned char *p = getChunk(data.data(), length, index, &n);
    if (p == nullptr) {
        EXPECT_EQ(n, 0U);
        return "<null>";
    }
    std::string s(reinterpret_cast<char *>(p), n);
    std::free(p);
    return s;
}

TEST(CompressedMipmap, ChunksAreFoundAndCheckedAgainstTheData) {
    const Bytes data = mipmap({"level0", "lv1", "2"});
    EXPECT_TRUE(ox::isCompressedMipmap(data.data(), data.size()));
    EXPECT_FALSE(ox::isCompressedMipmap(data.data(), 3));
    EXPECT_EQ(chunk(data, 0, data.size()), "level0");
    EXPECT_EQ(chunk(data, 1, data.size()), "lv1");
    EXPECT_EQ(chunk(data, 2, data.size()), "2");
    EXPECT_EQ(chunk(data, 3, data.size()), "<null>") << "index equal to the count";
    EXPECT_EQ(chunk(data, 2, data.size() - 1), "<null>") << "last chunk cut off";
    EXPECT_EQ(chunk(data, 0, 12), "<null>") << "length table cut off";

    Bytes lying{'C', 'M', 'I', 'P'};
    putLE32(lying, 0x40000000U); // a count whose table would run far past the data
    putLE32(lying, 4);
    EXPECT_EQ(chunk(lying, 0, lying.size()), "<null>");
    Bytes huge = mipmap({"ab"});
    huge[8] = 0xFF; huge[9] = 0xFF; huge[10] = 0xFF; huge[11] = 0xFF; // chunk length 4 GiB - 1
    EXPECT_EQ(chunk(huge, 0, huge.size()), "<null>");
}

Bytes astc(unsigned bw, unsigned bh, unsigned bd) {
    return {0x13, 0xAB, 0xA1, 0x5C, static_cast<unsigned char>(bw), static_cast<unsigned char>(bh),
            static_cast<unsigned char>(bd), 0x34, 0x12, 0x00, 0x00, 0x01, 0x00, 1, 0, 0};
}

TEST(AstcHeader, BlockFootprintsAndSize) {
    const struct {
        unsigned bw, bh, bd;
        bool ok;
    } cases[] = {{4, 12, 1, true}, {12, 4, 1, true}, {7, 7, 1, false}, {4, 4, 2, false}, {3, 3, 3, true},
                 {6, 6, 6, true}, {2, 2, 1, false}, {3, 3, 7, false}};
    for (const auto &c : cases) {
        const Bytes h = astc(c.bw, c.bh, c.bd);
        EXPECT_EQ(ox::isValidAstcHeader(h.data(), h.size()), c.ok) << c.bw << "x" << c.bh << "x" << c.bd;
    }
    const Bytes h = astc(4, 4, 1);
    EXPECT_FALSE(ox::isValidAstcHeader(h.data(), 15));
    EXPECT_EQ(ox::astcImageWidth(h.data()), 0x1234U);
    EXPECT_EQ(ox::astcImageHeight(h.data()), 0x100U);
}

Bytes pkm(const char *version, unsigned format, unsigned padded, unsigned width) {
    Bytes b{'P', 'K', 'M', ' ', static_cast<unsigned char>(version[0]), static_cast<unsigned char>(version[1])};
    for (unsigned v : {format, padded, padded, width, width}) {
        b.push_back(static_cast<unsigned char>(v >> 8));
        b.push_back(static_cast<unsigned char>(v));
    }
    return b;
}

TEST(PkmHeader, VersionFormatAndPadding) {
    const struct {
        const char *version;
        unsigned format, padded, width;
        bool etc1, etc2;
    } cases[] = {
        {"10", 0, 64, 64, true, false}, {"10", 0, 64, 61, true, false}, {"10", 0, 64, 60, false, false},
        {"10", 0, 64, 65, false, false}, {"10", 1, 64, 64, false, false}, {"20", 1, 64, 64, false, true},
        {"20", 3, 64, 62, false, true}, {"20", 0, 64, 64, false, false}, {"20", 2, 64, 64, false, false},
    };
    for (const auto &c : cases) {
        const Bytes h = pkm(c.version, c.format, c.padded, c.width);
        EXPECT_EQ(etc1_pkm_is_valid(h.data(), h.size()), c.etc1) << c.version << " " << c.format << " " << c.width;
        EXPECT_EQ(etc2_pkm_is_valid(h.data(), h.size()), c.etc2) << c.version << " " << c.format << " " << c.width;
    }
    const Bytes h = pkm("20", 3, 260, 257);
    EXPECT_FALSE(etc2_pkm_is_valid(h.data(), 15));
    EXPECT_EQ(etc2_pkm_get_width(h.data()), 257U);
    EXPECT_EQ(etc2_pkm_get_height(h.data()), 257U);
    EXPECT_EQ(etc2_pkm_get_format(h.data()), 3U);
    EXPECT_EQ(etc1_pkm_get_width(h.data()), 257U);
}

} // namespace
