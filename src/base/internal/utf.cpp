#include "base/internal/utf.h"

#include <climits>

#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace ox::utf {

namespace {
// ICU counts in int32_t: longer input is handled in pieces that end on a character boundary.
constexpr size_t PIECE = static_cast<size_t>(INT32_MAX) / 4;

size_t utf8PieceEnd(const char *buf, size_t len) {
    if (len <= PIECE) {
        return len;
    }
    size_t end = PIECE;
    while (end > 0 && (static_cast<unsigned char>(buf[end]) & 0xC0U) == 0x80U) {
        --end;
    }
    return end;
}
} // namespace

bool validate_utf8(const char *buf, size_t len) {
    const auto *s = reinterpret_cast<const uint8_t *>(buf);
    size_t i = 0;
    while (i < len) {
        // Plain ASCII runs are the common case; skip them eight bytes at a time.
        while (i + 8 <= len) {
            uint64_t word;
            __builtin_memcpy(&word, s + i, 8);
            if ((word & 0x8080808080808080ULL) != 0) {
                break;
            }
            i += 8;
        }
        if (i >= len) {
            break;
        }
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        UChar32 c = 0;
        const size_t rest = len - i;
        const int32_t limit = rest > INT32_MAX ? INT32_MAX : static_cast<int32_t>(rest);
        int32_t j = 0;
        U8_NEXT(s + i, j, limit, c);
        if (c < 0) {
            return false;
        }
        i += static_cast<size_t>(j);
    }
    return true;
}

size_t utf16_length_from_utf8(const char *buf, size_t len) {
    // Every byte that does not continue a sequence starts a character, and 4-byte sequences
    // take two units: valid input needs no decoding to be counted. Eight bytes at a time.
    constexpr uint64_t LOW_BITS = 0x0101010101010101ULL;
    size_t units = 0;
    size_t i = 0;
    for (; i + 8 <= len; i += 8) {
        uint64_t x;
        __builtin_memcpy(&x, buf + i, 8);
        const uint64_t b7 = (x >> 7) & LOW_BITS;
        const uint64_t b6 = (x >> 6) & LOW_BITS;
        const uint64_t b5 = (x >> 5) & LOW_BITS;
        const uint64_t b4 = (x >> 4) & LOW_BITS;
        const uint64_t continuation = b7 & ~b6;
        const uint64_t fourByteLead = b7 & b6 & b5 & b4;
        // Lanes hold 0 or 1: one multiply sums them into the top byte (no popcount instruction
        // is assumed of the target).
        units += 8 - static_cast<size_t>((continuation * LOW_BITS) >> 56) +
                 static_cast<size_t>((fourByteLead * LOW_BITS) >> 56);
    }
    for (; i < len; ++i) {
        const auto b = static_cast<unsigned char>(buf[i]);
        units += static_cast<size_t>((b & 0xC0U) != 0x80U) + static_cast<size_t>(b >= 0xF0U);
    }
    return units;
}

size_t convert_utf8_to_utf16le(const char *buf, size_t len, char16_t *out) {
    size_t written = 0;
    while (len > 0) {
        const size_t piece = utf8PieceEnd(buf, len);
        // The exact capacity keeps ICU from writing a terminator behind the caller's units.
        const auto capacity = static_cast<int32_t>(utf16_length_from_utf8(buf, piece));
        int32_t units = 0;
        UErrorCode status = U_ZERO_ERROR;
        u_strFromUTF8(reinterpret_cast<UChar *>(out + written), capacity, &units, buf,
                      static_cast<int32_t>(piece), &status);
        if (U_FAILURE(status)) {
            return 0;
        }
        written += static_cast<size_t>(units);
        buf += piece;
        len -= piece;
    }
    return written;
}

bool validate_utf16le(const char16_t *buf, size_t len) {
    constexpr uint64_t LANE_ONES = 0x0001000100010001ULL;
    constexpr uint64_t LANE_HIGH = 0x8000800080008000ULL;
    constexpr uint64_t SURROGATE_MASK = 0xF800F800F800F800ULL;
    constexpr uint64_t SURROGATE_BITS = 0xD800D800D800D800ULL;
    size_t i = 0;
    while (i < len) {
        // Skip four units at a time while none of them is a surrogate.
        while (i + 4 <= len) {
            uint64_t x;
            __builtin_memcpy(&x, buf + i, 8);
            const uint64_t y = (x & SURROGATE_MASK) ^ SURROGATE_BITS; // a zero lane is a surrogate
            if (((y - LANE_ONES) & ~y & LANE_HIGH) != 0) {
                break;
            }
            i += 4;
        }
        if (i >= len) {
            break;
        }
        const char16_t u = buf[i];
        if (U16_IS_LEAD(u)) {
            if (i + 1 >= len || !U16_IS_TRAIL(buf[i + 1])) {
                return false;
            }
            i += 2;
        } else if (U16_IS_TRAIL(u)) {
            return false;
        } else {
            ++i;
        }
    }
    return true;
}

} // namespace ox::utf
