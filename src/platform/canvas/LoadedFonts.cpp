#include "platform/canvas/LoadedFonts.h"

namespace ox {

std::unordered_map<std::string, std::string> &getLoadedFontFamilyMap() {
    static std::unordered_map<std::string, std::string> table;
    return table;
}

} // namespace ox
