#include "application/internal/AccountSecurityCodec.h"

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/encoder.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>

#include "base/Base64.h"

namespace ox::account {
namespace {

struct OpenSslFree {
    void operator()(BIGNUM *bn) const { BN_free(bn); }
    void operator()(ASN1_INTEGER *integer) const { ASN1_INTEGER_free(integer); }
    void operator()(OSSL_PARAM_BLD *builder) const { OSSL_PARAM_BLD_free(builder); }
    void operator()(OSSL_PARAM *params) const { OSSL_PARAM_free(params); }
    void operator()(EVP_PKEY_CTX *ctx) const { EVP_PKEY_CTX_free(ctx); }
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
    void operator()(OSSL_ENCODER_CTX *ctx) const { OSSL_ENCODER_CTX_free(ctx); }
    void operator()(unsigned char *data) const { OPENSSL_free(data); }
};
template <typename T> using OpenSslPtr = std::unique_ptr<T, OpenSslFree>;

OpenSslPtr<BIGNUM> toBignum(const std::vector<uint8_t> &bigEndian) {
    if (bigEndian.size() > INT_MAX) return nullptr;
    return OpenSslPtr<BIGNUM>(BN_bin2bn(bigEndian.data(), static_cast<int>(bigEndian.size()), nullptr));
}

OpenSslPtr<EVP_PKEY> rsaPublicKey(const std::vector<uint8_t> &modulus, const std::vector<uint8_t> &exponent) {
    const OpenSslPtr<BIGNUM> n = toBignum(modulus);
    const OpenSslPtr<BIGNUM> e = toBignum(exponent);
    const OpenSslPtr<OSSL_PARAM_BLD> builder(OSSL_PARAM_BLD_new());
    if (!n || !e || !builder || OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) != 1 ||
        OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, e.get()) != 1) {
        return nullptr;
    }
    const OpenSslPtr<OSSL_PARAM> params(OSSL_PARAM_BLD_to_param(builder.get()));
    const OpenSslPtr<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY *key = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
        EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) != 1) {
        return nullptr;
    }
    return OpenSslPtr<EVP_PKEY>(key);
}

std::vector<uint8_t> encodedRsaPublicKey(const std::vector<uint8_t> &modulus, const std::vector<uint8_t> &exponent) {
    const OpenSslPtr<EVP_PKEY> key = rsaPublicKey(modulus, exponent);
    if (!key) return {};
    const OpenSslPtr<OSSL_ENCODER_CTX> encoder(
        OSSL_ENCODER_CTX_new_for_pkey(key.get(), EVP_PKEY_PUBLIC_KEY, "DER", "type-specific", nullptr));
    unsigned char *data = nullptr;
    size_t length = 0;
    if (!encoder || OSSL_ENCODER_to_data(encoder.get(), &data, &length) != 1) return {};
    const OpenSslPtr<unsigned char> owned(data);
    return std::vector<uint8_t>(data, data + length);
}

} // namespace

std::optional<std::vector<uint8_t>> decodeBase64Url(std::string_view text) {
    std::string padded(text);
    for (char &c : padded) {
        if (c == '-') c = '+';
        else if (c == '_') c = '/';
    }
    while (padded.size() % 4 != 0) padded.push_back('=');
    if (padded.size() > INT_MAX) return std::nullopt;

    // OpenSSL's decoder skips blanks around the text and reads "=" anywhere as zero bits; strict
    // base64 allows letters only, then at most two "=" that end the text.
    const size_t letters = padded.find_last_not_of('=') + 1;
    const size_t padding = padded.size() - letters;
    const auto lettersEnd = padded.begin() + static_cast<std::ptrdiff_t>(letters);
    const auto letter = [](char c) { return isBase64Letter(static_cast<unsigned char>(c)); };
    if (padding > 2 || !std::all_of(padded.begin(), lettersEnd, letter)) return std::nullopt;
    std::vector<uint8_t> out(padded.size() / 4 * 3);
    const int decoded = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char *>(padded.data()),
                                        static_cast<int>(padded.size()));
    if (decoded < 0 || static_cast<size_t>(decoded) != out.size()) return std::nullopt;
    out.resize(out.size() - padding); // padding decodes as zero bytes
    return out;
}

std::vector<uint8_t> derInteger(const std::vector<uint8_t> &bigEndian) {
    const OpenSslPtr<BIGNUM> bn = toBignum(bigEndian);
    const OpenSslPtr<ASN1_INTEGER> integer(bn ? BN_to_ASN1_INTEGER(bn.get(), nullptr) : nullptr);
    unsigned char *data = nullptr;
    const int length = integer ? i2d_ASN1_INTEGER(integer.get(), &data) : -1;
    const OpenSslPtr<unsigned char> owned(data);
    ERR_clear_error();
    if (length <= 0) return {};
    return std::vector<uint8_t>(data, data + length);
}

std::vector<uint8_t> withoutLeadingZeros(const std::vector<uint8_t> &bigEndian) {
    size_t first = 0;
    while (first < bigEndian.size() && bigEndian[first] == 0) ++first;
    return std::vector<uint8_t>(bigEndian.begin() + static_cast<std::ptrdiff_t>(first), bigEndian.end());
}

std::vector<uint8_t> derRsaPublicKey(const std::vector<uint8_t> &modulus, const std::vector<uint8_t> &exponent) {
    std::vector<uint8_t> der = encodedRsaPublicKey(modulus, exponent);
    // A refused key leaves entries in the thread's error queue; whoever calls OpenSSL next on this
    // thread would read them as its own.
    ERR_clear_error();
    return der;
}

std::optional<size_t> utf16Length(std::string_view utf8) {
    const auto *bytes = reinterpret_cast<const uint8_t *>(utf8.data());
    size_t units = 0;
    for (size_t at = 0; at < utf8.size();) {
        // One character at a time keeps ICU's 32-bit offsets small whatever the text's length.
        const auto window = static_cast<int32_t>(std::min<size_t>(utf8.size() - at, U8_MAX_LENGTH));
        int32_t read = 0;
        UChar32 c = 0;
        U8_NEXT(bytes + at, read, window, c);
        if (c < 0) return std::nullopt;
        units += U16_LENGTH(c);
        at += static_cast<size_t>(read);
    }
    return units;
}

} // namespace ox::account
