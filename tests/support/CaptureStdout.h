#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace ox::test {

// Runs fn with standard output captured and returns what it printed.
template <typename Fn>
std::string captureStdout(Fn &&fn) {
    testing::internal::CaptureStdout();
    fn();
    return testing::internal::GetCapturedStdout();
}

inline std::vector<std::string> splitLines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A log line without its "HH:MM:SS " time prefix.
inline std::string withoutTime(const std::string &line) { return line.size() >= 9 ? line.substr(9) : line; }

} // namespace ox::test
