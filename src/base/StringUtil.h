#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

namespace ox {

class StringUtil {
public:
    // Formats into [buf, last): returns the characters written (the buffer size - 1 when cut),
    // 0 when buf is not below last or on a formatting error.
    static int vprintf(char *buf, const char *last, const char *fmt, va_list args);
    static int printf(char *buf, const char *last, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
    // At most 4094 characters; only the returned text is allocated.
    static std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

    // Splits at any one of the delimiter characters; runs of them give no empty parts. After
    // maxSplits splits (0: no limit) the rest is the last part.
    static std::vector<std::string> split(const std::string &str, const std::string &delims = "\t\n ",
                                          unsigned int maxSplits = 0);
    // First occurrence of `from` (an empty one is found at the front).
    static std::string &replace(std::string &str, const std::string &from, const std::string &to);
    // Every occurrence; the inserted text is not searched again. An empty `from` changes nothing.
    static std::string &replaceAll(std::string &str, const std::string &from, const std::string &to);
    static std::string &tolower(std::string &str);
    static std::string &toupper(std::string &str);
};

// An interned string's handle and text, both stored as given.
struct StringHandle {
    StringHandle(unsigned int handle, const char *str) : handle(handle), str(str) {}
    // Handles of one table name the same text exactly when their indices agree.
    bool operator==(const StringHandle &o) const { return handle == o.handle; }
    unsigned int handle;
    const char *str;
};

// Holds the base64 text of gzip- or zlib-compressed content.
class GzipedString {
public:
    GzipedString() = default;
    explicit GzipedString(std::string base64) : _str(std::move(base64)) {}
    // The decompressed text; empty when it does not decode or inflate.
    std::string value() const;

private:
    std::string _str;
};

// Readable unique ids "category.N" for engine objects. Engine thread only.
class IDGenerator {
public:
    explicit IDGenerator(const std::string &category);
    std::string getNewId();

private:
    uint32_t _id{0};
    std::string _prefix;
};

extern IDGenerator globalIdGenerator;

} // namespace ox
