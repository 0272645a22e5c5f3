#include "layers/security/RsaVerifier.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/decoder.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <memory>

namespace ox::layers {
namespace {

struct PkeyFree {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX *ctx) const { EVP_MD_CTX_free(ctx); }
};
struct BnFree {
    void operator()(BIGNUM *bn) const { BN_free(bn); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

PkeyPtr decodeRsaPublicKey(const std::vector<uint8_t> &der) {
    EVP_PKEY *key = nullptr;
    OSSL_DECODER_CTX *ctx =
        OSSL_DECODER_CTX_new_for_pkey(&key, "DER", "type-specific", "RSA", EVP_PKEY_PUBLIC_KEY, nullptr, nullptr);
    if (!ctx) return nullptr;
    const unsigned char *data = der.data();
    size_t length = der.size();
    const bool decoded = OSSL_DECODER_from_data(ctx, &data, &length) == 1 && length == 0;
    OSSL_DECODER_CTX_free(ctx);
    PkeyPtr owned(key);
    return decoded ? std::move(owned) : nullptr;
}

// An exponent of 1 makes every message its own signature, and an even one gives no RSA
// permutation at all: signatures under such keys prove nothing.
bool hasUsableExponent(const EVP_PKEY *key) {
    BIGNUM *raw = nullptr;
    if (EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &raw) != 1) return false;
    std::unique_ptr<BIGNUM, BnFree> e(raw);
    return BN_is_odd(e.get()) && !BN_is_one(e.get());
}

} // namespace

namespace {

bool verify(const std::vector<uint8_t> &rsaPublicKeyDer, std::string_view message,
            const std::vector<uint8_t> &signature) {
    PkeyPtr key = decodeRsaPublicKey(rsaPublicKeyDer);
    if (!key || !hasUsableExponent(key.get())) return false;
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestVerifyInit_ex(ctx.get(), nullptr, "SHA256", nullptr, nullptr, key.get(), nullptr) != 1) {
        return false;
    }
    return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(),
                            reinterpret_cast<const unsigned char *>(message.data()), message.size()) == 1;
}

} // namespace

bool verifyRsaPkcs1Sha256(const std::vector<uint8_t> &rsaPublicKeyDer, std::string_view message,
                          const std::vector<uint8_t> &signature) {
    const bool verified = verify(rsaPublicKeyDer, message, signature);
    // A refused key or signature leaves entries in the thread's error queue; they are no news
    // to whoever calls OpenSSL next on this thread.
    ERR_clear_error();
    return verified;
}

} // namespace ox::layers
