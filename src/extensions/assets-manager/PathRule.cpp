#include "extensions/assets-manager/PathRule.h"

#include <array>
#include <string>

namespace ox::extension {

bool isContainedPath(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.front() == '\\') return false;
    if (path.find('\0') != std::string_view::npos) return false;
    if (path.size() >= 2 && path[1] == ':') return false; // drive letter
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = path.size();
        if (path.substr(start, end - start) == "..") return false;
        start = end + 1;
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
