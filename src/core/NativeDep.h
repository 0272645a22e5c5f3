#pragma once

#include <string>

namespace ox {

// An asset's native dependency as script reads it.
struct NativeDep {
    std::string uuid;
    std::string ext;
    bool isNative{false}; // script property "__isNative__"
    bool valid{false};
    bool isValid() const { return valid; }
};

} // namespace ox
