#pragma once

// Runs a shell command and collects what it prints (stdout; add 2>&1 for stderr too).

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace ox::test {

inline std::string runCommand(const std::string &command, int *exitCode) {
    std::string output;
    *exitCode = -1;
    FILE *pipe = ::popen(command.c_str(), "r");
    if (!pipe) return output;
    std::array<char, 4096> buffer{};
    size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

} // namespace ox::test
