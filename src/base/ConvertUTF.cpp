#include "base/ConvertUTF.h"

#include <cstring>

#include <unicode/utf16.h>
#include <unicode/utf8.h>

// Reading and writing code units goes through ICU's macros, as the UTF-8 string helpers do; what is
// left here is where each conversion stops and what it reports.
namespace {

constexpr UTF32 REPLACEMENT_CHAR = 0xFFFD;
constexpr UTF32 MAX_LEGAL_UTF32 = 0x10FFFF;

// UTF-8 bytes of a code point up to U+10FFFF; lenient conversions pass surrogates on as three.
int utf8Length(UTF32 ch) { return U_IS_SURROGATE(ch) ? 3 : U8_LENGTH(ch); }

// Writes a code point up to U+10FFFF, a surrogate included, and moves the cursor past it.
void putUTF8(UTF8 *&target, UTF32 ch) {
    int32_t written = 0;
    U8_APPEND_UNSAFE(target, written, ch);
    target += written;
}
void putUTF16(UTF16 *&target, UTF32 ch) {
    int32_t written = 0;
    U16_APPEND_UNSAFE(target, written, ch);
    target += written;
}

// Reads one well-formed UTF-8 sequence of the length its lead byte announces; false with `result`
// set, and the cursor where it was, when the sequence is cut off or malformed.
bool readUTF8(const UTF8 *&source, const UTF8 *sourceEnd, UTF32 &ch, ConversionResult &result) {
    const int length = getNumBytesForUTF8(*source);
    if (length > sourceEnd - source) {
        result = sourceExhausted;
        return false;
    }
    int32_t read = 0;
    UChar32 c = 0;
    U8_NEXT(source, read, length, c);
    if (c < 0 || read != length) {
        result = sourceIllegal;
        return false;
    }
    source += length;
    ch = static_cast<UTF32>(c);
    return true;
}

// Reads one code point from UTF-16, pairs joined; lenient conversions pass unpaired surrogates on.
// False with `result` set, and the cursor where it was, when it must stop.
bool readUTF16(const UTF16 *&source, const UTF16 *sourceEnd, ConversionFlags flags, UTF32 &ch,
               ConversionResult &result) {
    const int32_t available = sourceEnd - source > 1 ? 2 : 1;
    int32_t read = 0;
    UChar32 c = 0;
    U16_NEXT(source, read, available, c);
    if (U16_IS_LEAD(c) && available == 1) {
        result = sourceExhausted;
        return false;
    }
    if (U_IS_SURROGATE(c) && flags == strictConversion) {
        result = sourceIllegal;
        return false;
    }
    source += read;
    ch = static_cast<UTF32>(c);
    return true;
}

// Runs step(source, target, result) per character until the source is used up or step returns
// false, then hands both cursors back. step is a lambda, so each conversion is still one flat loop.
template <typename From, typename To, typename Step>
ConversionResult transcode(const From **sourceStart, const From *sourceEnd, To **targetStart, Step step) {
    ConversionResult result = conversionOK;
    const From *source = *sourceStart;
    To *target = *targetStart;
    while (source < sourceEnd && step(source, target, result)) {
    }
    *sourceStart = source;
    *targetStart = target;
    return result;
}

} // namespace

int getNumBytesForUTF8(UTF8 leadByte) {
    // Leads of the old five- and six-byte forms announce their length too; no such sequence is legal.
    return leadByte < 0xC0   ? 1
           : leadByte < 0xE0 ? 2
           : leadByte < 0xF0 ? 3
           : leadByte < 0xF8 ? 4
           : leadByte < 0xFC ? 5
                             : 6;
}

bool isLegalUTF8Bytes(const UTF8 *source, int length) {
    if (length < 1 || length > U8_MAX_LENGTH) return false;
    int32_t read = 0;
    UChar32 c = 0;
    U8_NEXT(source, read, length, c);
    return c >= 0 && read == length;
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

ConversionResult transcodeUTF32ToUTF16(const UTF32 **sourceStart, const UTF32 *sourceEnd, UTF16 **targetStart,
                                       UTF16 *targetEnd, ConversionFlags flags) {
    return transcode(sourceStart, sourceEnd, targetStart, [&](auto &source, auto &target, auto &result) {
        if (target >= targetEnd) {
            result = targetExhausted;
            return false;
        }
        const UTF32 ch = *source;
        if (U_IS_SURROGATE(ch) && flags == strictConversion) {
            result = sourceIllegal;
            return false;
        }
        ++source;
        if (ch > MAX_LEGAL_UTF32) {
            // Strict conversions skip it and go on; the result still says so.
            if (flags == strictConversion) {
                result = sourceIllegal;
            } else {
                putUTF16(target, REPLACEMENT_CHAR);
            }
        } else if (U16_LENGTH(ch) > targetEnd - target) {
            --source;
            result = targetExhausted;
            return false;
        } else {
            putUTF16(target, U_IS_SURROGATE(ch) ? REPLACEMENT_CHAR : ch);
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
        if (utf8Length(ch) > targetEnd - target) {
            source = old;
            result = targetExhausted;
            return false;
        }
        putUTF8(target, ch);
        return true;
    });
}

ConversionResult transcodeUTF32ToUTF8(const UTF32 **sourceStart, const UTF32 *sourceEnd, UTF8 **targetStart,
                                      UTF8 *targetEnd, ConversionFlags flags) {
    return transcode(sourceStart, sourceEnd, targetStart, [&](auto &source, auto &target, auto &result) {
        UTF32 ch = *source;
        if (flags == strictConversion && U_IS_SURROGATE(ch)) {
            result = sourceIllegal;
            return false;
        }
        // Beyond U+10FFFF: U+FFFD is written in both modes and the conversion goes on.
        if (ch > MAX_LEGAL_UTF32) {
            ch = REPLACEMENT_CHAR;
            result = sourceIllegal;
        }
        if (utf8Length(ch) > targetEnd - target) {
            result = targetExhausted;
            return false;
        }
        ++source;
        putUTF8(target, ch);
        return true;
    });
}

ConversionResult transcodeUTF8ToUTF32(const UTF8 **sourceStart, const UTF8 *sourceEnd, UTF32 **targetStart,
                                      UTF32 *targetEnd, ConversionFlags) {
    return transcode(sourceStart, sourceEnd, targetStart, [&](auto &source, auto &target, auto &result) {
        const UTF8 *old = source;
        UTF32 ch = 0;
        // Well-formed UTF-8 holds neither surrogates nor anything beyond U+10FFFF.
        if (!readUTF8(source, sourceEnd, ch, result)) {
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

ConversionResult transcodeUTF8ToUTF16(const UTF8 **sourceStart, const UTF8 *sourceEnd, UTF16 **targetStart,
                                      UTF16 *targetEnd, ConversionFlags) {
    return transcode(sourceStart, sourceEnd, targetStart, [&](auto &source, auto &target, auto &result) {
        const UTF8 *old = source;
        UTF32 ch = 0;
        if (!readUTF8(source, sourceEnd, ch, result)) {
            return false;
        }
        if (U16_LENGTH(ch) > targetEnd - target) {
            source = old;
            result = targetExhausted;
            return false;
        }
        putUTF16(target, ch);
        return true;
    });
}
