#include "base/Path.h"

#include "base/StringUtil.h"

namespace ox {

namespace {

constexpr const char *SEPARATORS = "/\\";

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// The path without a query part from its first "?" (kept when it starts the path).
std::string withoutQuery(const std::string &path) {
    const size_t pos = path.find('?');
    return pos == std::string::npos || pos == 0 ? path : path.substr(0, pos);
}

} // namespace

std::string stripSep(const std::string &path) {
    if (!path.empty() && isSeparator(path.back())) {
        return path.substr(0, path.size() - 1);
    }
    return path;
}

std::string join(const std::vector<std::string> &segments) {
    std::string result;
    for (const auto &segment : segments) {
        if (!result.empty()) {
            result += '/';
        }
        result += segment;
        result = stripSep(result);
    }
    return result;
}

std::string extname(const std::string &path) {
    if (path.empty()) {
        return {};
    }
    const std::string rest = withoutQuery(path);
    const size_t pos = rest.rfind('.');
    return pos == std::string::npos ? std::string() : rest.substr(pos);
}

std::string mainFileName(const std::string &path) {
    const size_t pos = path.rfind('.');
    return pos == std::string::npos ? path : path.substr(0, pos);
}

std::string basename(const std::string &path, const std::string &ext) {
    const std::string rest = stripSep(withoutQuery(path));
    const size_t pos = rest.find_last_of(SEPARATORS);
    if (pos == std::string::npos) {
        return rest;
    }
    std::string base = rest.substr(pos + 1);
    if (!ext.empty() && ext.size() < base.size()) {
        std::string tail = base.substr(base.size() - ext.size());
        std::string wanted = ext;
        if (StringUtil::tolower(tail) == StringUtil::tolower(wanted)) {
            base.resize(base.size() - ext.size());
        }
    }
    return base;
}

std::string dirname(const std::string &path) {
    const size_t pos = path.find_last_of(SEPARATORS);
    if (pos == std::string::npos) {
        return {};
    }
    return stripSep(path.substr(0, pos));
}

std::string changeExtname(const std::string &path, const std::string &ext) {
    const size_t q = path.find('?');
    const bool hasQuery = q != std::string::npos && q != 0;
    const std::string rest = hasQuery ? path.substr(0, q) : path;
    const std::string query = hasQuery ? path.substr(q) : std::string();
    const size_t dot = rest.rfind('.');
    return (dot == std::string::npos ? rest : rest.substr(0, dot)) + ext + query;
}

std::string changeBasename(const std::string &path, const std::string &base, bool keepExt) {
    if (base.rfind('.') == 0) {
        return changeExtname(path, base);
    }
    const size_t q = path.rfind('?');
    const bool hasQuery = q != std::string::npos && q != 0;
    const std::string work = hasQuery ? path.substr(0, q) : path;
    const std::string query = hasQuery ? path.substr(q) : std::string();
    const std::string ext = keepExt ? extname(path) : std::string();
    const size_t sep = work.find_last_of(SEPARATORS);
    const std::string dir = sep == std::string::npos || sep == 0 ? std::string() : work.substr(0, sep + 1);
    return dir + base + ext + query;
}

std::string normalize(const std::string &path) {
    std::string current = path;
    for (;;) {
        size_t match = current.find("../");
        if (match == std::string::npos) {
            match = current.find("..\\");
        }
        if (match == std::string::npos || match == 0) {
            break;
        }
        const size_t sep = current.find_last_of(SEPARATORS, match - 1);
        if (sep == std::string::npos) {
            break;
        }
        const size_t k = sep == 0 ? std::string::npos : current.find_last_of(SEPARATORS, sep - 1);
        std::string next = k == std::string::npos ? current.substr(match + 3)
                                                  : current.substr(0, k) + "/" + current.substr(match + 3);
        if (next.size() >= current.size()) {
            break;
        }
        current = std::move(next);
    }
    return current;
}

char getSeperator() { return '/'; }

} // namespace ox
