#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "base/xxtea/xxtea.h"

namespace {

struct FreeDeleter {
    void operator()(unsigned char *p) const { std::free(p); }
};
using Buffer = std::unique_ptr<unsigned char, FreeDeleter>;

const auto *bytes(const std::string &s) { return reinterpret_cast<const unsigned char *>(s.data()); }

std::string hex(const unsigned char *p, uint32_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint32_t i = 0; i < n; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

Buffer encrypt(const std::string &data, const std::string &key, uint32_t *len) {
    return Buffer(xxtea_encrypt(bytes(data), static_cast<uint32_t>(data.size()), bytes(key),
                                static_cast<uint32_t>(key.size()), len));
}

Buffer decrypt(const std::string &data, const std::string &key, uint32_t *len) {
    return Buffer(xxtea_decrypt(bytes(data), static_cast<uint32_t>(data.size()), bytes(key),
                                static_cast<uint32_t>(key.size()), len));
}

// Cipher texts computed by a separate implementation of the same framing.
struct Vector {
    std::string plain;
    std::string key;
    std::string cipherHex;
};
const Vector VECTORS[] = {
    {"hello", "key", "6e3cff4b67f75e4c6bd3c86e"},
    {"ABCD", "0123456789abcdef", "e4b3a2be87a59ba7"},
    {"The quick brown fox jumps over the lazy dog", "0123456789abcdefXYZW",
     "d65fc788945de1968abe2d431f22b7a960d8defe447b44e4a93cdcd4c5d00109584e546d5be83e0ecf2ee6c3891f9f51"},
    {std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09"), "", "c94f564a9f0d966120136c04e83fb60a"},
};

TEST(Xxtea, KnownVectorsEncryptAndDecryptBack) {
    for (const auto &v : VECTORS) {
        uint32_t len = 99;
        Buffer enc = encrypt(v.plain, v.key, &len);
        ASSERT_TRUE(enc) << v.plain;
        EXPECT_EQ(hex(enc.get(), len), v.cipherHex) << v.plain;
        EXPECT_EQ(enc.get()[len], 0);

        uint32_t plainLen = 99;
        Buffer dec = decrypt(std::string(reinterpret_cast<char *>(enc.get()), len), v.key, &plainLen);
        ASSERT_TRUE(dec) << v.plain;
        EXPECT_EQ(std::string(reinterpret_cast<char *>(dec.get()), plainLen), v.plain);
        EXPECT_EQ(dec.get()[plainLen], 0) << "decrypted text is usable as a C string";
    }
}

TEST(Xxtea, EncryptedLengthIsPaddedWordsPlusLengthWord) {
    const struct {
        size_t plain;
        uint32_t cipher;
    } cases[] = {{0, 4}, {1, 8}, {4, 8}, {5, 12}, {8, 12}, {9, 16}};
    for (const auto &c : cases) {
        uint32_t len = 0;
        Buffer enc = encrypt(std::string(c.plain, 'x'), "k", &len);
        EXPECT_EQ(len, c.cipher) << c.plain;
    }
    uint32_t len = 0;
    Buffer empty = encrypt("", "k", &len);
    EXPECT_EQ(hex(empty.get(), len), "00000000");
}

TEST(Xxtea, KeyIsFirstSixteenBytesZeroPadded) {
    uint32_t a = 0;
    uint32_t b = 0;
    EXPECT_EQ(hex(encrypt("payload", "abc", &a).get(), 12),
              hex(encrypt("payload", std::string("abc") + std::string(13, '\0'), &b).get(), 12));
    EXPECT_EQ(hex(encrypt("payload", "0123456789abcdefGHIJ", &a).get(), 12),
              hex(encrypt("payload", "0123456789abcdef", &b).get(), 12));
}

TEST(Xxtea, DecryptRejectsShortDamagedOrWrongKeyInput) {
    uint32_t len = 7;
    EXPECT_FALSE(decrypt("", "k", &len));
    EXPECT_EQ(len, 0U);
    for (const std::string &four : {std::string(4, '\0'), std::string("abcd"), std::string("ab")}) {
        len = 7;
        EXPECT_FALSE(decrypt(four, "k", &len));
        EXPECT_EQ(len, 0U);
    }

    const std::string plain = "a script of some length to encrypt";
    Buffer enc = encrypt(plain, "secret", &len);
    const std::string cipher(reinterpret_cast<char *>(enc.get()), len);
    int rejected = 0;
    for (size_t i = 0; i < cipher.size(); ++i) {
        std::string damaged = cipher;
        damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
        uint32_t outLen = 0;
        Buffer dec = decrypt(damaged, "secret", &outLen);
        if (!dec) {
            ++rejected;
            EXPECT_EQ(outLen, 0U);
        } else {
            EXPECT_LT(outLen, damaged.size());
        }
    }
    EXPECT_GT(rejected, static_cast<int>(cipher.size()) / 2);
    uint32_t outLen = 0;
    // A wrong key must not give the text back; here its length word comes out of range, so the
    // result is refused outright.
    Buffer wrong = decrypt(cipher, "another", &outLen);
    EXPECT_EQ(wrong.get(), nullptr);
    EXPECT_EQ(outLen, 0U);
    Buffer right = decrypt(cipher, "secret", &outLen);
    ASSERT_NE(right.get(), nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(right.get()), outLen), plain);
}

} // namespace
