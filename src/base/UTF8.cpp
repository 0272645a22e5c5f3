#include "base/UTF8.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include "base/ConvertUTF.h"
#include "base/Log.h"

namespace ox::StringUtils {

namespace {

constexpr size_t FORMAT_CAPACITY = 100 * 1024;

// ICU counts in int32_t: longer text is converted in pieces, each ending on a character boundary
// and small enough that what it converts to (at most three units for one) is counted in it too.
constexpr size_t PIECE = static_cast<size_t>(INT32_MAX) / 4;

size_t pieceEnd(const char *text, size_t length) {
    size_t end = std::min(length, PIECE);
    while (end < length && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0U) == 0x80U) {
        --end;
    }
    return end > 0 ? end : std::min(length, PIECE);
}
size_t pieceEnd(const char16_t *text, size_t length) {
    const size_t end = std::min(length, PIECE);
    return end < length && U16_IS_TRAIL(text[end]) && U16_IS_LEAD(text[end - 1]) ? end - 1 : end;
}
size_t pieceEnd(const char32_t * /*text*/, size_t length) { return std::min(length, PIECE); }

// One of ICU's string conversions (u_strToUTF8 and the like), all of one shape.
template <typename To, typename From>
using IcuConversion = To *(*)(To *, int32_t, int32_t *, const From *, int32_t, UErrorCode *);

// A strict conversion of the whole text into a working string of `capacity` units, cut to what was
// written; `to` is replaced only when every character converted.
template <typename ToString, typename FromString, typename To, typename From>
bool convert(const FromString &from, ToString &to, size_t capacity, IcuConversion<To, From> conversion) {
    ToString working(capacity, 0);
    size_t read = 0;
    size_t written = 0;
    while (read < from.size()) {
        const size_t piece = pieceEnd(from.data() + read, from.size() - read);
        const size_t room = std::min(working.size() - written, static_cast<size_t>(INT32_MAX));
        int32_t units = 0;
        UErrorCode status = U_ZERO_ERROR;
        conversion(reinterpret_cast<To *>(working.data()) + written, static_cast<int32_t>(room), &units,
                   reinterpret_cast<const From *>(from.data()) + read, static_cast<int32_t>(piece), &status);
        if (U_FAILURE(status)) {
            return false;
        }
        written += static_cast<size_t>(units);
        read += piece;
    }
    working.resize(written);
    to = std::move(working);
    return true;
}

} // namespace

std::string format(const char *fmt, ...) {
    std::unique_ptr<char, decltype(&std::free)> buf(static_cast<char *>(std::malloc(FORMAT_CAPACITY)), &std::free);
    if (!buf) {
        return {};
    }
    va_list args;
    va_start(args, fmt);
    const int n = vsnprintf(buf.get(), FORMAT_CAPACITY, fmt, args);
    va_end(args);
    if (n < 0) {
        return {};
    }
    return std::string(buf.get());
}

bool UTF8ToUTF16(const std::string &utf8, std::u16string &outUtf16) {
    // Measured first, so the result holds no more than its characters.
    size_t length = 0;
    for (size_t read = 0; read < utf8.size();) {
        const size_t piece = pieceEnd(utf8.data() + read, utf8.size() - read);
        int32_t units = 0;
        UErrorCode status = U_ZERO_ERROR;
        u_strFromUTF8(nullptr, 0, &units, utf8.data() + read, static_cast<int32_t>(piece), &status);
        if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
            outUtf16.clear();
            return false;
        }
        length += static_cast<size_t>(units);
        read += piece;
    }
    if (!convert(utf8, outUtf16, length, u_strFromUTF8)) {
        outUtf16.clear();
        return false;
    }
    return true;
}

bool UTF8ToUTF32(const std::string &utf8, std::u32string &outUtf32) {
    std::u16string utf16;
    return UTF8ToUTF16(utf8, utf16) && UTF16ToUTF32(utf16, outUtf32);
}
bool UTF16ToUTF8(const std::u16string &utf16, std::string &outUtf8) {
    return convert(utf16, outUtf8, utf16.size() * 3, u_strToUTF8);
}
bool UTF16ToUTF32(const std::u16string &utf16, std::u32string &outUtf32) {
    return convert(utf16, outUtf32, utf16.size(), u_strToUTF32);
}
bool UTF32ToUTF8(const std::u32string &utf32, std::string &outUtf8) {
    std::u16string utf16;
    return UTF32ToUTF16(utf32, utf16) && UTF16ToUTF8(utf16, outUtf8);
}
bool UTF32ToUTF16(const std::u32string &utf32, std::u16string &outUtf16) {
    return convert(utf32, outUtf16, utf32.size() * 2, u_strFromUTF32);
}

std::string UTF16ToWTF8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        uint32_t c = utf16[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (utf16[++i] - 0xDC00);
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string WTF8ToUTF16(std::string_view wtf8) {
    std::u16string out;
    out.reserve(wtf8.size());
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(wtf8[i]); };
    const auto continues = [&](size_t i) { return i < wtf8.size() && (byte(i) & 0xC0) == 0x80; };
    for (size_t i = 0; i < wtf8.size();) {
        const uint8_t lead = byte(i);
        uint32_t c = 0xFFFD;
        size_t length = 1;
        if (lead < 0x80) {
            c = lead;
        } else if (lead >= 0xC2 && lead < 0xE0 && continues(i + 1)) {
            c = (lead & 0x1FU) << 6 | (byte(i + 1) & 0x3FU);
            length = 2;
        } else if (lead >= 0xE0 && lead < 0xF0 && continues(i + 1) && continues(i + 2)) {
            const uint32_t v = (lead & 0x0FU) << 12 | (byte(i + 1) & 0x3FU) << 6 | (byte(i + 2) & 0x3FU);
            if (v >= 0x800) {
                c = v;
                length = 3;
            }
        } else if (lead >= 0xF0 && lead < 0xF5 && continues(i + 1) && continues(i + 2) && continues(i + 3)) {
            const uint32_t v = (lead & 0x07U) << 18 | (byte(i + 1) & 0x3FU) << 12 | (byte(i + 2) & 0x3FU) << 6 |
                               (byte(i + 3) & 0x3FU);
            if (v >= 0x10000 && v < 0x110000) {
                c = v;
                length = 4;
            }
        }
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += length;
    }
    return out;
}

bool hasWTF8Surrogate(std::string_view bytes) {
    for (size_t i = bytes.find('\xED'); i != std::string_view::npos && i + 1 < bytes.size(); i = bytes.find('\xED', i + 1)) {
        if ((static_cast<uint8_t>(bytes[i + 1]) & 0xE0) == 0xA0) return true;
    }
    return false;
}

std::vector<char16_t> getChar16VectorFromUTF16String(const std::u16string &utf16) {
    return std::vector<char16_t>(utf16.begin(), utf16.end());
}

int getCharacterCountInUTF8String(const std::string &utf8) {
    return getUTF8StringLength(reinterpret_cast<const UTF8 *>(utf8.c_str()));
}

int getIndexOfLastNotChar16(const std::vector<char16_t> &str, char16_t c) {
    for (int i = static_cast<int>(str.size()) - 1; i >= 0; --i) {
        if (str[static_cast<size_t>(i)] != c) {
            return i;
        }
    }
    return -1;
}

bool isUnicodeSpace(char16_t ch) {
    return (ch >= 0x0009 && ch <= 0x000D) || ch == 0x0020 || ch == 0x0085 || ch == 0x00A0 || ch == 0x1680 ||
           (ch >= 0x2000 && ch <= 0x200A) || ch == 0x2028 || ch == 0x2029 || ch == 0x202F || ch == 0x205F ||
           ch == 0x3000;
}

bool isCJKUnicode(char16_t ch) {
    return (ch >= 0x2E80 && ch <= 0x2FDF) || (ch >= 0x2FF0 && ch <= 0x31BF) || (ch >= 0x31C0 && ch <= 0x4DFF) ||
           (ch >= 0x4E00 && ch <= 0x9FBF) || (ch >= 0xAC00 && ch <= 0xD7AF) || (ch >= 0xF900 && ch <= 0xFAFF) ||
           (ch >= 0xFE30 && ch <= 0xFE4F);
}

void trimUTF16Vector(std::vector<char16_t> &str) {
    while (!str.empty() && isUnicodeSpace(str.back())) {
        str.pop_back();
    }
}

void UTF8LooseFix(const std::string &in, std::string &out) {
    const auto *p = reinterpret_cast<const UTF8 *>(in.data());
    const UTF8 *const end = p + in.size();
    while (p < end) {
        const int length = getNumBytesForUTF8(*p);
        if (length <= end - p && isLegalUTF8Bytes(p, length)) {
            out.append(reinterpret_cast<const char *>(p), static_cast<size_t>(length));
            p += length;
        } else {
            ++p;
        }
    }
}

StringUTF8::StringUTF8(const std::string &newStr) { replace(newStr); }

void StringUTF8::replace(const std::string &newStr) {
    _str.clear();
    if (newStr.empty()) {
        return;
    }
    const auto *text = reinterpret_cast<const UTF8 *>(newStr.c_str());
    if (getUTF8StringLength(text) == 0) {
        OX_LOGD("Bad utf-8 set string: %s", newStr.c_str());
        return;
    }
    while (*text != 0) {
        const int length = getNumBytesForUTF8(*text);
        _str.emplace_back(reinterpret_cast<const char *>(text), static_cast<size_t>(length));
        text += length;
    }
}

std::string StringUTF8::getAsCharSequence() const {
    std::string out;
    for (const auto &ch : _str) {
        out += ch;
    }
    return out;
}

bool StringUTF8::deleteChar(std::size_t pos) {
    if (pos >= _str.size()) {
        return false;
    }
    _str.erase(_str.begin() + static_cast<std::ptrdiff_t>(pos));
    return true;
}

bool StringUTF8::insert(std::size_t pos, const std::string &insertStr) { return insert(pos, StringUTF8(insertStr)); }

bool StringUTF8::insert(std::size_t pos, const StringUTF8 &insertStr) {
    if (pos > _str.size()) {
        return false;
    }
    _str.insert(_str.begin() + static_cast<std::ptrdiff_t>(pos), insertStr._str.begin(), insertStr._str.end());
    return true;
}

} // namespace ox::StringUtils
