#include "base/UTF8.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "base/ConvertUTF.h"
#include "base/Log.h"
#include "base/internal/utf.h"

namespace ox::StringUtils {

namespace {

constexpr size_t FORMAT_CAPACITY = 100 * 1024;

// Runs a strict buffer conversion into a worst-case sized string and shrinks it afterwards.
template <typename From, typename To, typename FromUnit, typename ToUnit>
bool convert(const From &from, To &to,
             ConversionResult (*routine)(const FromUnit **, const FromUnit *, ToUnit **, ToUnit *, ConversionFlags)) {
    if (from.empty()) {
        to.clear();
        return true;
    }
    To working(from.size() * 4 / sizeof(typename To::value_type), 0);
    const auto *source = reinterpret_cast<const FromUnit *>(from.data());
    auto *target = reinterpret_cast<ToUnit *>(working.data());
    auto *const targetStart = target;
    if (routine(&source, source + from.size(), &target, target + working.size(), strictConversion) != conversionOK) {
        return false;
    }
    working.resize(static_cast<size_t>(target - targetStart));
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
    if (!utf::validate_utf8(utf8.data(), utf8.size())) {
        outUtf16.clear();
        return false;
    }
    outUtf16.assign(utf::utf16_length_from_utf8(utf8.data(), utf8.size()), u'\0');
    utf::convert_utf8_to_utf16le(utf8.data(), utf8.size(), outUtf16.data());
    if (!utf::validate_utf16le(outUtf16.data(), outUtf16.size())) {
        outUtf16.clear();
        return false;
    }
    return true;
}

bool UTF8ToUTF32(const std::string &utf8, std::u32string &outUtf32) { return convert(utf8, outUtf32, transcodeUTF8ToUTF32); }
bool UTF16ToUTF8(const std::u16string &utf16, std::string &outUtf8) { return convert(utf16, outUtf8, transcodeUTF16ToUTF8); }
bool UTF16ToUTF32(const std::u16string &utf16, std::u32string &outUtf32) { return convert(utf16, outUtf32, transcodeUTF16ToUTF32); }
bool UTF32ToUTF8(const std::u32string &utf32, std::string &outUtf8) { return convert(utf32, outUtf8, transcodeUTF32ToUTF8); }
bool UTF32ToUTF16(const std::u32string &utf32, std::u16string &outUtf16) { return convert(utf32, outUtf16, transcodeUTF32ToUTF16); }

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
