#pragma once

#include "script/jswrapper/v8/SeTestSupport.h"

#include <algorithm>

namespace se::test {

inline bool hasLine(const std::vector<std::string> &lines, const std::string &text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string &l) { return l.find(text) != std::string::npos; });
}

} // namespace se::test
