#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ox::test {

// Captured log lines as one text, for substring checks.
inline std::string joined(const std::vector<std::string> &lines) {
    std::string all;
    for (const auto &l : lines) all += l + "\n";
    return all;
}

// How often `needle` occurs in `text`.
inline size_t countOf(const std::string &text, const std::string &needle) {
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++count;
    return count;
}

} // namespace ox::test
