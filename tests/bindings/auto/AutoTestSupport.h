#pragma once

#include <string>
#include <vector>

namespace ox::test {

// Captured log lines as one text, for substring checks.
inline std::string joined(const std::vector<std::string> &lines) {
    std::string all;
    for (const auto &l : lines) all += l + "\n";
    return all;
}

} // namespace ox::test
