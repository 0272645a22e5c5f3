#include "platform/canvas/LoadedFonts.h"

namespace ox {

std::unordered_map<std::string, std::string> &getLoadedFontTable() {
    static std::unordered_map<std::string, std::string> table;
    return table;
}

} // namespace ox
