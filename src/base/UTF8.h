#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ox::StringUtils {

// vsnprintf into a 100 KiB buffer: at most 102,399 characters; empty when it cannot be allocated.
std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Strict conversions. UTF8ToUTF16 clears the output on failure; the others leave it unchanged.
// An empty input gives an empty output and true.
bool UTF8ToUTF16(const std::string &utf8, std::u16string &outUtf16);
bool UTF8ToUTF32(const std::string &utf8, std::u32string &outUtf32);
bool UTF16ToUTF8(const std::u16string &utf16, std::string &outUtf8);
bool UTF16ToUTF32(const std::u16string &utf16, std::u32string &outUtf32);
bool UTF32ToUTF8(const std::u32string &utf32, std::string &outUtf8);
bool UTF32ToUTF16(const std::u32string &utf32, std::u16string &outUtf16);

// WTF-8: UTF-8 that writes a lone surrogate as the three bytes its code point would take, so that
// any UTF-16 text, well-formed or not, goes to bytes and back unchanged. Well-formed text gives
// its UTF-8 form.
std::string UTF16ToWTF8(std::u16string_view utf16);
// The reverse; a byte that starts no WTF-8 sequence becomes U+FFFD.
std::u16string WTF8ToUTF16(std::string_view wtf8);
// Whether the bytes hold a surrogate's three-byte form, which UTF-8 never does.
bool hasWTF8Surrogate(std::string_view bytes);

std::vector<char16_t> getChar16VectorFromUTF16String(const std::u16string &utf16);
int getCharacterCountInUTF8String(const std::string &utf8);
// Largest index whose unit differs from c, or -1.
int getIndexOfLastNotChar16(const std::vector<char16_t> &str, char16_t c);
bool isUnicodeSpace(char16_t ch);
bool isCJKUnicode(char16_t ch);
// Drops trailing units for which isUnicodeSpace holds.
void trimUTF16Vector(std::vector<char16_t> &str);
// Appends every well-formed sequence of `in` to `out`, dropping bytes that do not start one.
void UTF8LooseFix(const std::string &in, std::string &out);

// A string held as UTF-8 characters, editable by character position.
class StringUTF8 {
public:
    using CharUTF8Store = std::vector<std::string>;

    StringUTF8() = default;
    explicit StringUTF8(const std::string &newStr);

    std::size_t length() const { return _str.size(); }
    // Replaces the contents; text that is not valid UTF-8 leaves the string empty.
    void replace(const std::string &newStr);
    std::string getAsCharSequence() const;
    bool deleteChar(std::size_t pos);
    bool insert(std::size_t pos, const std::string &insertStr);
    bool insert(std::size_t pos, const StringUTF8 &insertStr);
    const CharUTF8Store &getString() const { return _str; }

private:
    CharUTF8Store _str;
};

} // namespace ox::StringUtils
