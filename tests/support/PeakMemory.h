#pragma once

// The process's resident memory as Linux counts it: what a piece of work took at its peak is the
// high-water mark after it less the resident memory before it. The mark is reset first, and freed
// heap memory goes back to the system, so that what ran before does not hide the peak.
#include <malloc.h>

#include <fstream>
#include <string>

namespace ox::test {

inline double statusBytes(const char *field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::string(field).size())) * 1024;
    }
    return 0;
}

class PeakMemory {
public:
    PeakMemory() {
        malloc_trim(0);
        _before = statusBytes("VmRSS:");
        std::ofstream("/proc/self/clear_refs") << "5";
    }
    // Bytes above the resident memory at construction at the peak so far.
    double growth() const { return statusBytes("VmHWM:") - _before; }

private:
    double _before{0};
};

} // namespace ox::test
