#pragma once

#include <string>

namespace ox::internal {

// The user's documents folder below home, as the desktop's user-dirs settings name it
// ("<home>/.config/user-dirs.dirs"), else "<home>/Documents". No trailing slash.
std::string documentsFolderOf(const std::string &home);

// The home folder of the user running the process, from the user database; empty when unknown.
std::string homeFolder();

} // namespace ox::internal
