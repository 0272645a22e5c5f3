#include "application/internal/AccountSecurityCodec.h"

#include <array>
#include <string>

namespace ox::account {
namespace {

constexpr std::array<int8_t, 256> makeDecodeTable() {
    std::array<int8_t, 256> table{};
    table.fill(-1);
    constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) table[static_cast<uint8_t>(ALPHABET[i])] = static_cast<int8_t>(i);
    return table;
}
constexpr std::array<int8_t, 256> DECODE = makeDecodeTable();

void appendDerLength(std::vector<uint8_t> &out, size_t length) {
    if (length < 128) {
        out.push_back(static_cast<uint8_t>(length));
        return;
    }
    uint8_t bytes[sizeof(size_t)];
    int count = 0;
    for (size_t rest = length; rest != 0; rest >>= 8) bytes[count++] = static_cast<uint8_t>(rest & 0xFF);
    out.push_back(static_cast<uint8_t>(0x80 | count));
    while (count > 0) out.push_back(bytes[--count]);
}

} // namespace

std::optional<std::vector<uint8_t>> decodeBase64Url(std::string_view text) {
    std::string padded(text);
    for (char &c : padded) {
        if (c == '-') c = '+';
        else if (c == '_') c = '/';
    }
    while (padded.size() % 4 != 0) padded.push_back('=');

    std::vector<uint8_t> out;
    out.reserve(padded.size() / 4 * 3);
    for (size_t i = 0; i < padded.size(); i += 4) {
        const bool last = i + 4 == padded.size();
        int pad = 0;
        uint32_t group = 0;
        for (size_t j = 0; j < 4; ++j) {
            const auto c = static_cast<uint8_t>(padded[i + j]);
            if (c == '=' && last && j >= 2) {
                ++pad;
                continue;
            }
            if (pad != 0 || DECODE[c] < 0) return std::nullopt; // data after "=", or outside the alphabet
            group |= static_cast<uint32_t>(DECODE[c]) << (18 - 6 * j);
        }
        out.push_back(static_cast<uint8_t>(group >> 16));
        if (pad < 2) out.push_back(static_cast<uint8_t>(group >> 8));
        if (pad < 1) out.push_back(static_cast<uint8_t>(group));
    }
    return out;
}

std::vector<uint8_t> derInteger(const std::vector<uint8_t> &bigEndian) {
    const bool needsZero = !bigEndian.empty() && (bigEndian.front() & 0x80) != 0;
    std::vector<uint8_t> out{0x02};
    appendDerLength(out, bigEndian.size() + (needsZero ? 1 : 0));
    if (needsZero) out.push_back(0x00);
    out.insert(out.end(), bigEndian.begin(), bigEndian.end());
    return out;
}

std::vector<uint8_t> withoutLeadingZeros(const std::vector<uint8_t> &bigEndian) {
    size_t first = 0;
    while (first < bigEndian.size() && bigEndian[first] == 0) ++first;
    return std::vector<uint8_t>(bigEndian.begin() + static_cast<std::ptrdiff_t>(first), bigEndian.end());
}

std::vector<uint8_t> derRsaPublicKey(const std::vector<uint8_t> &modulus, const std::vector<uint8_t> &exponent) {
    // Redundant leading zero bytes are not DER and the key parser refuses them; dropping them
    // names the same key.
    auto minimal = [](const std::vector<uint8_t> &bytes) {
        size_t first = 0;
        while (first + 1 < bytes.size() && bytes[first] == 0 && (bytes[first + 1] & 0x80) == 0) ++first;
        return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(first), bytes.end());
    };
    const std::vector<uint8_t> n = derInteger(minimal(modulus));
    const std::vector<uint8_t> e = derInteger(minimal(exponent));
    std::vector<uint8_t> out{0x30};
    appendDerLength(out, n.size() + e.size());
    out.insert(out.end(), n.begin(), n.end());
    out.insert(out.end(), e.begin(), e.end());
    return out;
}

std::optional<size_t> utf16Length(std::string_view utf8) {
    size_t units = 0;
    size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<uint8_t>(utf8[i]);
        size_t extra = 0;
        uint32_t cp = 0;
        if (lead < 0x80) cp = lead;
        else if ((lead & 0xE0) == 0xC0) extra = 1, cp = lead & 0x1F;
        else if ((lead & 0xF0) == 0xE0) extra = 2, cp = lead & 0x0F;
        else if ((lead & 0xF8) == 0xF0) extra = 3, cp = lead & 0x07;
        else return std::nullopt;
        for (size_t k = 1; k <= extra; ++k) {
            if (i + k >= utf8.size()) return std::nullopt;
            const auto c = static_cast<uint8_t>(utf8[i + k]);
            if ((c & 0xC0) != 0x80) return std::nullopt;
            cp = (cp << 6) | (c & 0x3F);
        }
        static constexpr uint32_t MIN_BY_LENGTH[] = {0, 0x80, 0x800, 0x10000};
        if (cp < MIN_BY_LENGTH[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
        units += cp >= 0x10000 ? 2 : 1;
        i += extra + 1;
    }
    return units;
}

} // namespace ox::account
