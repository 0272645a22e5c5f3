#include "extensions/assets-manager/PathRule.h"

#include <algorithm>
#include <array>
#include <string>

namespace ox::extension {

bool isContainedPath(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.front() == '\\') return false;
    if (path.size() >= 2 && path[1] == ':') return false; // drive letter
    // One pass: a manifest checks a million of these.
    size_t segment = 0;
    for (size_t i = 0; i <= path.size(); ++i) {
        const char c = i < path.size() ? path[i] : '/';
        if (c == '\0') return false;
        if (c == '/' || c == '\\') {
            if (i - segment == 2 && path[segment] == '.' && path[segment + 1] == '.') return false;
            segment = i + 1;
        }
    }
    return true;
}

namespace {

// The path with "." segments, empty segments and either separator folded: "./a//b" and "a\\b"
// name the file "a/b" names.
std::string normalisedPath(std::string_view path) {
    std::string out;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view segment = path.substr(start, end - start);
        if (!segment.empty() && segment != ".") {
            if (!out.empty()) out += '/';
            out += segment;
        }
        start = end + 1;
    }
    return out;
}

} // namespace

bool isManagerFileName(std::string_view path) {
    static constexpr std::array<std::string_view, 3> NAMES{"project.manifest", "project.manifest.temp",
                                                           "version.manifest"};
    // Only a path ending in one of the names can name one: most paths are told apart here.
    size_t start = path.size();
    while (start > 0 && path[start - 1] != '/' && path[start - 1] != '\\') --start;
    const std::string_view last = path.substr(start);
    if (std::find(NAMES.begin(), NAMES.end(), last) == NAMES.end()) return false;
    const std::string normalised = normalisedPath(path);
    for (auto name : NAMES) {
        if (normalised == name) return true;
    }
    return false;
}

bool isHttpUrl(std::string_view url) {
    auto startsWith = [&](std::string_view prefix) {
        if (url.size() <= prefix.size()) return false;
        for (size_t i = 0; i < prefix.size(); ++i) {
            char c = url[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != prefix[i]) return false;
        }
        return true;
    };
    return url.find('\0') == std::string_view::npos && (startsWith("http://") || startsWith("https://"));
}

} // namespace ox::extension
