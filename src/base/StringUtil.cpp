#include "base/StringUtil.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "base/Base64.h"
#include "base/Random.h"
#include "base/ZipUtils.h"

namespace ox {

namespace {
constexpr size_t FORMAT_BUFFER = 4096;
constexpr unsigned int NO_LIMIT_RESERVE = 16;
} // namespace

int StringUtil::vprintf(char *buf, const char *last, const char *fmt, va_list args) {
    if (last <= buf) {
        return 0;
    }
    const auto size = static_cast<size_t>(last - buf);
    const int n = vsnprintf(buf, size, fmt, args);
    if (n < 0) {
        return 0;
    }
    return static_cast<size_t>(n) < size ? n : static_cast<int>(size - 1);
}

int StringUtil::printf(char *buf, const char *last, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const int n = vprintf(buf, last, fmt, args);
    va_end(args);
    return n;
}

std::string StringUtil::format(const char *fmt, ...) {
    char buf[FORMAT_BUFFER];
    va_list args;
    va_start(args, fmt);
    const int n = vprintf(buf, buf + FORMAT_BUFFER - 1, fmt, args);
    va_end(args);
    return std::string(buf, static_cast<size_t>(n));
}

std::vector<std::string> StringUtil::split(const std::string &str, const std::string &delims, unsigned int maxSplits) {
    std::vector<std::string> parts;
    if (str.empty()) {
        return parts;
    }
    if (maxSplits != UINT32_MAX) {
        // Never more parts than characters: a huge limit must not reserve a huge list.
        const size_t wanted = maxSplits == 0 ? NO_LIMIT_RESERVE : static_cast<size_t>(maxSplits) + 1;
        parts.reserve(std::min(wanted, str.size() + 1));
    }
    size_t start = 0;
    unsigned int numSplits = 0;
    while (start != std::string::npos) {
        const size_t pos = str.find_first_of(delims, start);
        if (pos != start) {
            if (pos == std::string::npos || (maxSplits != 0 && numSplits == maxSplits)) {
                parts.push_back(str.substr(start));
                break;
            }
            parts.push_back(str.substr(start, pos - start));
        }
        start = str.find_first_not_of(delims, pos + 1);
        ++numSplits;
    }
    return parts;
}

std::string &StringUtil::replace(std::string &str, const std::string &from, const std::string &to) {
    const size_t pos = str.find(from);
    if (pos != std::string::npos) {
        str.replace(pos, from.length(), to);
    }
    return str;
}

std::string &StringUtil::replaceAll(std::string &str, const std::string &from, const std::string &to) {
    if (from.empty()) {
        return str;
    }
    size_t pos = 0;
    while ((pos = str.find(from, pos)) != std::string::npos) {
        str.replace(pos, from.length(), to);
        pos += to.length();
    }
    return str;
}

std::string &StringUtil::tolower(std::string &str) {
    std::transform(str.begin(), str.end(), str.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return str;
}

std::string &StringUtil::toupper(std::string &str) {
    std::transform(str.begin(), str.end(), str.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return str;
}

std::string GzipedString::value() const {
    unsigned char *decoded = nullptr;
    const uint32_t decodedLength =
        base64Decode(reinterpret_cast<const unsigned char *>(_str.data()), static_cast<uint32_t>(_str.size()), &decoded);
    unsigned char *inflated = nullptr;
    uint32_t inflatedLength = 0;
    if (decoded != nullptr) {
        inflatedLength = ZipUtils::inflateMemory(decoded, decodedLength, &inflated);
    }
    std::string text;
    if (inflated != nullptr && inflatedLength > 0) {
        text.assign(reinterpret_cast<const char *>(inflated), inflatedLength);
    }
    std::free(inflated);
    std::free(decoded);
    return text;
}

IDGenerator::IDGenerator(const std::string &category) : _prefix(category + ".") {
    _id = std::uniform_int_distribution<uint32_t>(0, 998)(RandomHelper::getEngine());
}

std::string IDGenerator::getNewId() {
    ++_id;
    return _prefix + std::to_string(_id);
}

IDGenerator globalIdGenerator("global");

} // namespace ox
