#pragma once

#include <cstdint>

// Buffer-walking conversions among UTF-8, UTF-16 and UTF-32 with strict and lenient modes, and
// the UTF-8 well-formedness tests. Each routine advances both cursors past what it converted and,
// on an error, leaves the source cursor at the start of the offending character.

using UTF8 = unsigned char;
using UTF16 = char16_t;
using UTF32 = char32_t;

enum ConversionResult : int {
    conversionOK = 0,
    sourceExhausted = 1, // the input ends inside a character
    targetExhausted = 2, // no room for the next character
    sourceIllegal = 3,
};

enum ConversionFlags : int {
    strictConversion = 0,
    lenientConversion = 1,
};

ConversionResult transcodeUTF32ToUTF16(const UTF32 **sourceStart, const UTF32 *sourceEnd, UTF16 **targetStart,
                                       UTF16 *targetEnd, ConversionFlags flags);
ConversionResult transcodeUTF16ToUTF32(const UTF16 **sourceStart, const UTF16 *sourceEnd, UTF32 **targetStart,
                                       UTF32 *targetEnd, ConversionFlags flags);
ConversionResult transcodeUTF16ToUTF8(const UTF16 **sourceStart, const UTF16 *sourceEnd, UTF8 **targetStart,
                                      UTF8 *targetEnd, ConversionFlags flags);
ConversionResult transcodeUTF32ToUTF8(const UTF32 **sourceStart, const UTF32 *sourceEnd, UTF8 **targetStart,
                                      UTF8 *targetEnd, ConversionFlags flags);
ConversionResult transcodeUTF8ToUTF16(const UTF8 **sourceStart, const UTF8 *sourceEnd, UTF16 **targetStart,
                                      UTF16 *targetEnd, ConversionFlags flags);
ConversionResult transcodeUTF8ToUTF32(const UTF8 **sourceStart, const UTF8 *sourceEnd, UTF32 **targetStart,
                                      UTF32 *targetEnd, ConversionFlags flags);

// Sequence length announced by a lead byte (1 to 6).
int getNumBytesForUTF8(UTF8 leadByte);
// Well-formedness of one sequence of the given length (1 to 4; longer ones are never legal).
bool isLegalUTF8Bytes(const UTF8 *bytes, int length);
// The sequence starting at source, which must end at or before sourceEnd.
bool isLegalUTF8Sequence(const UTF8 *source, const UTF8 *sourceEnd);
// Whole range well-formed; on failure the cursor is left at the start of the bad sequence.
bool isLegalUTF8String(const UTF8 **source, const UTF8 *sourceEnd);
// Characters of a NUL-terminated text; 0 when empty or when any sequence is bad or cut off.
int getUTF8StringLength(const UTF8 *utf8);
