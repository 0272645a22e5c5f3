#pragma once

#include <string>
#include <unordered_map>

namespace ox {

// Fonts that script loaded: the family name script gave the loader → the name under which the
// registered font is found. Filled by the font loader, read by the canvas when it picks a font.
// Main thread only.
// Nothing clears it: its entries outlive a restart of the script engine.
std::unordered_map<std::string, std::string> &getLoadedFontTable();

} // namespace ox
