#include "base/ConvertUTF.h"

#include <cstring>

namespace {

constexpr UTF32 REPLACEMENT_CHAR = 0xFFFD;
constexpr UTF32 MAX_BMP = 0xFFFF;
constexpr UTF32 MAX_LEGAL_UTF32 = 0x10FFFF;
constexpr UTF32 SUR_HIGH_START = 0xD800;
constexpr UTF32 SUR_HIGH_END = 0xDBFF;
constexpr UTF32 SUR_LOW_START = 0xDC00;
constexpr UTF32 SUR_LOW_END = 0xDFFF;
constexpr int HALF_SHIFT = 10;
constexpr UTF32 HALF_BASE = 0x10000;
constexpr UTF32 HALF_MASK = 0x3FF;

constexpr bool isSurrogate(UTF32 c) { return c >= SUR_HIGH_START && c <= SUR_LOW_END; }
constexpr bool isHigh(UTF32 c) { return c >= SUR_HIGH_START && c <= SUR_HIGH_END; }
constexpr bool isLow(UTF32 c) { return c >= SUR_LOW_START && c <= SUR_LOW_END; }

struct TrailingBytes {
    unsigned char count[256];
    constexpr TrailingBytes() : count() {
        for (int b = 0; b < 256; ++b) {
            count[b] = b < 0xC0 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : b < 0xF8 ? 3 : b < 0xFC ? 4 : 5;
        }
    }
};
constexpr TrailingBytes TRAILING;

constexpr UTF32 OFFSETS[6] = {0x00000000UL, 0x00003080UL, 0x000E2080UL, 0x03C82080UL, 0xFA082080UL, 0x82082080UL};
constexpr UTF8 FIRST_BYTE_MARK[7] = {0x00, 0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};

// Writes ch as `bytes` UTF-8 bytes at target, last byte first.
inline void putUTF8(UTF8 *target, UTF32 ch, int bytes) {
    constexpr UTF32 BYTE_MASK = 0xBF;
    constexpr UTF32 BYTE_MARK = 0x80;
    UTF8 *p = target + bytes;
    switch (bytes) {
        case 4: *--p = static_cast<UTF8>((ch | BYTE_MARK) & BYTE_MASK); ch >>= 6; [[fallthrough]];
        case 3: *--p = static_cast<UTF8>((ch | BYTE_MARK) & BYTE_MASK); ch >>= 6; [[fallthrough]];
        case 2: *--p = static_cast<UTF8>((ch | BYTE_MARK) & BYTE_MASK); ch >>= 6; [[fallthrough]];
        case 1: *--p = static_cast<UTF8>(ch | FIRST_BYTE_MARK[bytes]);
    }
}

inline int utf8Bytes(UTF32 ch) { return ch < 0x80 ? 1 : ch < 0x800 ? 2 : ch < 0x10000 ? 3 : 4; }

// Reads one well-formed sequence of extra + 1 bytes.
inline UTF32 readUTF8(const UTF8 *&source, int extra) {
    UTF32 ch = 0;
    for (int i = 0; i < extra; ++i) {
        ch += *source++;
        ch <<= 6;
    }
    ch += *source++;
    return ch - OFFSETS[extra];
}

} // namespace

int getNumBytesForUTF8(UTF8 leadByte) { return TRAILING.count[leadByte] + 1; }

bool isLegalUTF8Bytes(const UTF8 *source, int length) {
    UTF8 a;
    const UTF8 *p = source + length;
    switch (length) {
        default: return false;
        case 4:
            if ((a = *--p) < 0x80 || a > 0xBF) return false;
            [[fallthrough]];
        case 3:
            if ((a = *--p) < 0x80 || a > 0xBF) return false;
            [[fallthrough]];
        case 2:
            if ((a = *--p) < 0x80 || a > 0xBF) return false;
            switch (*source) {
                case 0xE0: if (a < 0xA0) return false; break;
                case 0xED: if (a > 0x9F) return false; break;
                case 0xF0: if (a < 0x90) return false; break;
                case 0xF4: if (a > 0x8F) return false; break;
                default: break;
            }
            [[fallthrough]];
        case 1:
            if (*source >= 0x80 && *source < 0xC2) return false;
    }
    return *source <= 0xF4;
}

bool isLegalUTF8Sequence(const UTF8 *source, const UTF8 *sourceEnd) {
    const int length = getNumBytesForUTF8(*source);
    if (length > sourceEnd - source) {
        return false;
    }
    return isLegalUTF8Bytes(source, length);
}

bool isLegalUTF8String(const UTF8 **source, const UTF8 *sourceEnd) {
    while (*source != sourceEnd) {
        const int length = getNumBytesForUTF8(**source);
        if (length > sourceEnd - *source || !isLegalUTF8Bytes(*source, length)) {
            return false;
        }
        *source += length;
    }
    return true;
}

int getUTF8StringLength(const UTF8 *utf8) {
    const UTF8 *source = utf8;
    const UTF8 *end = utf8 + std::strlen(reinterpret_cast<const char *>(utf8));
    int count = 0;
    while (source != end) {
        const int length = getNumBytesForUTF8(*source);
        if (length > end - source || !isLegalUTF8Bytes(source, length)) {
            return 0;
        }
        source += length;
        ++count;
    }
    return count;
}

namespace {

// Runs step(source, target, result) per character until the source is used up or step returns
// false, then hands both cursors back. step is a lambda, so each conversion is still one flat loop.
template <typename From, typename To, typename Step>
inline ConversionResult transcode(const From **sourceStart, const From *sourceEnd, To **targetStart, Step step) {
    ConversionResult result = conversionOK;
    const From *source = *sourceStart;
    To *target = *targetStart;
    while (source < sourceEnd && step(source, target, result)) {
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

// Writes a code point above the BMP as a surrogate pair.
inline void putPair(UTF16 *&target, UTF32 ch) {
    ch -= HALF_BASE;
    *target++ = static_cast<UTF16>((ch >> HALF_SHIFT) + SUR_HIGH_START);
    *target++ = static_cast<UTF16>((ch & HALF_MASK) + SUR_LOW_START);
}

// Reads one code point from UTF-16 (pairs joined); false with `result` set when it must stop.
inline bool readUTF16(const UTF16 *&source, const UTF16 *sourceEnd, ConversionFlags flags, UTF32 &ch,
                      ConversionResult &result) {
    ch = *source++;
    if (isHigh(ch)) {
        if (source >= sourceEnd) {
            --source;
            result = sourceExhausted;
            return false;
        }
        const UTF32 ch2 = *source;
        if (isLow(ch2)) {
            ch = ((ch - SUR_HIGH_START) << HALF_SHIFT) + (ch2 - SUR_LOW_START) + HALF_BASE;
            ++source;
        } else if (flags == strictConversion) {
            --source;
            result = sourceIllegal;
            return false;
        }
    } else if (flags == strictConversion && isLow(ch)) {
        --source;
        result = sourceIllegal;
        return false;
    }
    return true;
}

// Reads one well-formed UTF-8 sequence; false with `result` set, and the cursor where it was, when
// the sequence is cut off or malformed.
inline bool readWholeUTF8(const UTF8 *&source, const UTF8 *sourceEnd, UTF32 &ch, ConversionResult &result) {
    const int extra = TRAILING.count[*source];
    if (extra >= sourceEnd - source) {
        result = sourceExhausted;
        return false;
    }
    if (!isLegalUTF8Bytes(source, extra + 1)) {
        result = sourceIllegal;
        return false;
    }
    ch = readUTF8(source, extra);
    return true;
}

} // namespace

ConversionResult transcodeUTF32ToUTF16(const UTF32 **sourceStart, const UTF32 *sourceEnd, UTF16 **targetStart,
                                       UTF16 *targetEnd, ConversionFlags flags) {
    return transcode(sourceStart, sourceEnd, targetStart, [&](auto &source, auto &target, auto &result) {
        if (target >= targetEnd) {
            result = targetExhausted;
            return false;
        }
        const UTF32 ch = *source++;
        if (ch <= MAX_BMP) {
            if (isSurrogate(ch)) {
                if (flags == strictConversion) {
                    --source;
                    result = sourceIllegal;
                    return false;
                }
                *target++ = static_cast<UTF16>(REPLACEMENT_CHAR);
            } else {
                *target++ = static_cast<UTF16>(ch);
            }
        } else if (ch > MAX_LEGAL_UTF32) {
            if (flags == strictConversion) {
                result = sourceIllegal;
            } else {
                *target++ = static_cast<UTF16>(REPLACEMENT_CHAR);
            }
        } else {
            if (target + 1 >= targetEnd) {
                --source;
                result = targetExhausted;
                return false;
            }
            putPair(target, ch);
        }
        return true;
    });
}

ConversionResult transcodeUTF16ToUTF32(const UTF16 **sourceStart, const UTF16 *sourceEnd, UTF32 **targetStart,
                                       UTF32 *targetEnd, ConversionFlags flags) {
    return transcode(sourceStart, sourceEnd, targetStart, [&](auto &source, auto &target, auto &result) {
        const UTF16 *old = source;
        UTF32 ch = 0;
        if (!readUTF16(source, sourceEnd, flags, ch, result)) {
            return false;
        }
        if (target >= targetEnd) {
            source = old;
            result = targetExhausted;
            return false;
        }
        *target++ = ch;
        return true;
    });
}

ConversionResult transcodeUTF16ToUTF8(const UTF16 **sourceStart, const UTF16 *sourceEnd, UTF8 **targetStart,
                                      UTF8 *targetEnd, ConversionFlags flags) {
    return transcode(sourceStart, sourceEnd, targetStart, [&](auto &source, auto &target, auto &result) {
        const UTF16 *old = source;
        UTF32 ch = 0;
        if (!readUTF16(source, sourceEnd, flags, ch, result)) {
            return false;
        }
        const int bytes = utf8Bytes(ch);
        if (bytes > targetEnd - target) {
            source = old;
            result = targetExhausted;
            return false;
        }
        putUTF8(target, ch, bytes);
        target += bytes;
        return true;
    });
}

ConversionResult transcodeUTF32ToUTF8(const UTF32 **sourceStart, const UTF32 *sourceEnd, UTF8 **targetStart,
                                      UTF8 *targetEnd, ConversionFlags flags) {
    return transcode(sourceStart, sourceEnd, targetStart, [&](auto &source, auto &target, auto &result) {
        UTF32 ch = *source++;
        if (flags == strictConversion && isSurrogate(ch)) {
            --source;
            result = sourceIllegal;
            return false;
        }
        int bytes;
        if (ch <= MAX_LEGAL_UTF32) {
            bytes = utf8Bytes(ch);
        } else {
            bytes = 3;
            ch = REPLACEMENT_CHAR;
            result = sourceIllegal;
        }
        if (bytes > targetEnd - target) {
            --source;
            result = targetExhausted;
            return false;
        }
        putUTF8(target, ch, bytes);
        target += bytes;
        return true;
    });
}

ConversionResult transcodeUTF8ToUTF32(const UTF8 **sourceStart, const UTF8 *sourceEnd, UTF32 **targetStart,
                                      UTF32 *targetEnd, ConversionFlags flags) {
    return transcode(sourceStart, sourceEnd, targetStart, [&](auto &source, auto &target, auto &result) {
        const UTF8 *old = source;
        UTF32 ch = 0;
        if (!readWholeUTF8(source, sourceEnd, ch, result)) {
            return false;
        }
        if (target >= targetEnd) {
            source = old;
            result = targetExhausted;
            return false;
        }
        if (ch <= MAX_LEGAL_UTF32) {
            if (isSurrogate(ch)) {
                if (flags == strictConversion) {
                    source = old;
                    result = sourceIllegal;
                    return false;
                }
                *target++ = REPLACEMENT_CHAR;
            } else {
                *target++ = ch;
            }
        } else {
            result = sourceIllegal;
            *target++ = REPLACEMENT_CHAR;
        }
        return true;
    });
}

ConversionResult transcodeUTF8ToUTF16(const UTF8 **sourceStart, const UTF8 *sourceEnd, UTF16 **targetStart,
                                      UTF16 *targetEnd, ConversionFlags flags) {
    return transcode(sourceStart, sourceEnd, targetStart, [&](auto &source, auto &target, auto &result) {
        const UTF8 *old = source;
        UTF32 ch = 0;
        if (!readWholeUTF8(source, sourceEnd, ch, result)) {
            return false;
        }
        if (target >= targetEnd) {
            source = old;
            result = targetExhausted;
            return false;
        }
        if (ch <= MAX_BMP) {
            if (isSurrogate(ch)) {
                if (flags == strictConversion) {
                    source = old;
                    result = sourceIllegal;
                    return false;
                }
                *target++ = static_cast<UTF16>(REPLACEMENT_CHAR);
            } else {
                *target++ = static_cast<UTF16>(ch);
            }
        } else if (ch > MAX_LEGAL_UTF32) {
            if (flags == strictConversion) {
                source = old;
                result = sourceIllegal;
                return false;
            }
            *target++ = static_cast<UTF16>(REPLACEMENT_CHAR);
        } else {
            if (target + 1 >= targetEnd) {
                source = old;
                result = targetExhausted;
                return false;
            }
            putPair(target, ch);
        }
        return true;
    });
}
