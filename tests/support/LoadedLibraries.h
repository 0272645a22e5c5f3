#pragma once

#include <fstream>
#include <string>

namespace ox::test {

// Whether a library whose file name contains `name` is mapped into this process.
inline bool isLibraryLoaded(const std::string &name) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        if (line.find(name) != std::string::npos) return true;
    }
    return false;
}

} // namespace ox::test
