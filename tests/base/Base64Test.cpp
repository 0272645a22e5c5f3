#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/Base64.h"
#include "support/CaptureStdout.h"

namespace {

struct Decoded {
    bool ok;
    std::string bytes;
};

Decoded decode(const std::string &in) {
    unsigned char *out = nullptr;
    const uint32_t n = base64Decode(reinterpret_cast<const unsigned char *>(in.data()), static_cast<uint32_t>(in.size()), &out);
    Decoded d{out != nullptr, out ? std::string(reinterpret_cast<char *>(out), n) : std::string()};
    std::free(out);
    return d;
}

std::string encode(const std::string &in) {
    char *out = nullptr;
    const uint32_t n = base64Encode(reinterpret_cast<const unsigned char *>(in.data()), static_cast<uint32_t>(in.size()), &out);
    std::string s(out, n);
    EXPECT_EQ(out[n], '\0');
    std::free(out);
    return s;
}

TEST(Base64, Decode) {
    const struct {
        std::string in;
        bool ok;
        std::string out;
    } cases[] = {
        {"QUJD", true, "ABC"},   {"QUI=", true, "AB"},   {"QQ==", true, "A"},
        {"QQ", true, ""},        {"QU JD", true, "ABC"}, {"QUJD\nQUJD", true, "ABCABC"},
        {"", true, ""},          {"QUJD=garbage", true, "ABC"}, {"Q===", false, ""},
    };
    for (const auto &c : cases) {
        const Decoded d = decode(c.in);
        EXPECT_EQ(d.ok, c.ok) << c.in;
        EXPECT_EQ(d.bytes, c.out) << c.in;
    }
}

TEST(Base64, MissingBitsAreLoggedAsAnError) {
    testing::internal::CaptureStderr();
    bool ok = true;
    const auto lines = ox::test::splitLines(ox::test::captureStdout([&] { ok = decode("QUJDQ=").ok; }));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(ok);
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(ox::test::withoutTime(lines[0]).rfind("[ERROR]: [ERROR] file ", 0), 0U) << lines[0];
    EXPECT_EQ(ox::test::withoutTime(lines[1]), "[ERROR]: base64Decode: encoding incomplete: at least 2 bits missing");
}

TEST(Base64, EncodeAndRoundTripEveryByte) {
    EXPECT_EQ(encode(""), "");
    EXPECT_EQ(encode("A"), "QQ==");
    EXPECT_EQ(encode("AB"), "QUI=");
    EXPECT_EQ(encode("ABC"), "QUJD");
    std::string all;
    for (int i = 0; i < 256; ++i) {
        all += static_cast<char>(i);
    }
    for (size_t len = 0; len <= 7; ++len) {
        const std::string piece = all.substr(250 - len, len + 3);
        EXPECT_EQ(decode(encode(piece)).bytes, piece) << len;
    }
    EXPECT_EQ(decode(encode(all)).bytes, all);
}

} // namespace
