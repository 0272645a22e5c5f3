#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/MurmurMix.h"

namespace {

// MurmurHash3_x86_32 of text whose length is a multiple of four: the block step for every
// little-endian block, then the finalisation, which the engine's hashes do not use.
uint32_t murmur3Whole(const std::string &text, uint32_t seed) {
    uint32_t h = seed;
    for (size_t i = 0; i + 4 <= text.size(); i += 4) {
        uint32_t block = 0;
        for (int b = 3; b >= 0; --b) block = block << 8 | static_cast<uint8_t>(text[i + b]);
        h = ox::murmur3Block(h, block);
    }
    h ^= static_cast<uint32_t>(text.size());
    h ^= h >> 16;
    h *= 0x85EBCA6BU;
    h ^= h >> 13;
    h *= 0xC2B2AE35U;
    h ^= h >> 16;
    return h;
}

TEST(MurmurMix, BlockStepGivesTheKnownMurmurHash3Values) {
    const struct {
        std::string text;
        uint32_t seed;
        uint32_t hash;
    } cases[] = {
        {"", 0, 0},
        {"", 1, 0x514E28B7U},
        {"", 0xFFFFFFFFU, 0x81F16F39U},
        {std::string(4, '\xFF'), 0, 0x76293B50U},
        {"\x21\x43\x65\x87", 0, 0xF55B516BU},
        {"\x21\x43\x65\x87", 0x5082EDEEU, 0x2362F9DEU},
        {std::string(4, '\0'), 0, 0x2362F9DEU},
        {"aaaa", 0x9747B28CU, 0x5A97808AU},
        {"abcd", 0x9747B28CU, 0xF0478627U},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(murmur3Whole(c.text, c.seed), c.hash) << c.text.size() << " bytes, seed " << c.seed;
    }
}

TEST(MurmurMix, TextAndWordsEnterAsTheEngineHashesTakeThem) {
    // Bytes above 0x7F are sign-extended blocks, not their unsigned values.
    EXPECT_EQ(ox::murmur3Chars(666, "a\xE9"), ox::murmur3Block(ox::murmur3Block(666, 'a'), 0xFFFFFFE9U));
    EXPECT_NE(ox::murmur3Chars(666, "\xE9"), ox::murmur3Block(666, 0xE9));
    EXPECT_EQ(ox::murmur3Chars(7, ""), 7U);
    EXPECT_EQ(ox::foldWord(0x0000000100000002ULL), 1U ^ (2U + (1U << 6) + (1U >> 2)));
    EXPECT_EQ(ox::foldWord(0xFFFFFFFFULL), 0xFFFFFFFFU);
}

} // namespace
