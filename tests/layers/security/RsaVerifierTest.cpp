#include <openssl/sha.h>

#include "layers/security/RsaFixture.h"
#include "layers/security/RsaVerifier.h"

namespace ox::layers {
namespace {

const std::string MESSAGE = "{\"account\":\"player-1\",\"nonce\":42}";

// One key pair per size, made once: 4096-bit generation takes a while.
class RsaVerifierTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        keys = new test::RsaFixture();
        ASSERT_TRUE(keys->makeKey("k2048", 2048));
        ASSERT_TRUE(keys->makeKey("k4096", 4096));
        ASSERT_TRUE(keys->makeKey("other", 2048));
        ASSERT_TRUE(keys->makeKey("e3", 2048, 3));
    }
    static void TearDownTestSuite() {
        delete keys;
        keys = nullptr;
    }
    static test::RsaFixture *keys;
};
test::RsaFixture *RsaVerifierTest::keys = nullptr;

TEST_F(RsaVerifierTest, AcceptsOnlyTheMatchingKeyMessageAndSignature) {
    for (const char *name : {"k2048", "k4096", "e3"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> der = keys->publicKeyDer(name);
        std::vector<uint8_t> signature = keys->sign(name, MESSAGE);
        ASSERT_FALSE(signature.empty());
        EXPECT_TRUE(verifyRsaPkcs1Sha256(der, MESSAGE, signature));
        EXPECT_FALSE(verifyRsaPkcs1Sha256(der, MESSAGE + " ", signature));
        EXPECT_FALSE(verifyRsaPkcs1Sha256(keys->publicKeyDer("other"), MESSAGE, signature));
        signature.back() ^= 0x01;
        EXPECT_FALSE(verifyRsaPkcs1Sha256(der, MESSAGE, signature));
        EXPECT_FALSE(verifyRsaPkcs1Sha256(der, MESSAGE, {}));
    }
}

TEST_F(RsaVerifierTest, RefusesKeysThatDoNotParse) {
    std::vector<uint8_t> der = keys->publicKeyDer("k2048");
    const std::vector<uint8_t> signature = keys->sign("k2048", MESSAGE);
    EXPECT_FALSE(verifyRsaPkcs1Sha256({}, MESSAGE, signature));
    EXPECT_FALSE(verifyRsaPkcs1Sha256({0x30, 0x00}, MESSAGE, signature));
    der.push_back(0x00); // trailing garbage after the key
    EXPECT_FALSE(verifyRsaPkcs1Sha256(der, MESSAGE, signature));
}

// With e = 1 the signature of a message is its own padded digest: anyone could sign.
TEST_F(RsaVerifierTest, RefusesExponentOneForgery) {
    static const uint8_t SHA256_PREFIX[] = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                            0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
    std::vector<uint8_t> der = keys->publicKeyDer("k2048"); // ... 0x02 0x03 0x01 0x00 0x01 at the end
    ASSERT_EQ(der[der.size() - 5], 0x02);
    const size_t modulusBytes = 256;
    std::vector<uint8_t> forged(modulusBytes, 0xFF);
    forged[0] = 0x00;
    forged[1] = 0x01;
    const size_t tail = sizeof(SHA256_PREFIX) + SHA256_DIGEST_LENGTH;
    forged[modulusBytes - tail - 1] = 0x00;
    std::copy(std::begin(SHA256_PREFIX), std::end(SHA256_PREFIX), forged.end() - static_cast<long>(tail));
    SHA256(reinterpret_cast<const unsigned char *>(MESSAGE.data()), MESSAGE.size(), forged.data() + modulusBytes - 32);

    for (uint8_t exponent : {1, 2, 0}) {
        SCOPED_TRACE(static_cast<int>(exponent));
        std::vector<uint8_t> weak(der.begin(), der.end() - 5);
        weak.insert(weak.end(), {0x02, 0x01, exponent});
        // Outer SEQUENCE uses a two-byte long form length at der[2..3].
        const size_t inner = weak.size() - 4;
        weak[2] = static_cast<uint8_t>(inner >> 8);
        weak[3] = static_cast<uint8_t>(inner & 0xFF);
        EXPECT_FALSE(verifyRsaPkcs1Sha256(weak, MESSAGE, forged));
    }
}

} // namespace
} // namespace ox::layers
