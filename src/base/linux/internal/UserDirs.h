#pragma once

#include <string>

namespace ox::internal {

// The folder where a program keeps its data: "<data home>/<program>", the data home being
// xdgDataHome when it names an absolute folder (the XDG base-directory rule ignores anything
// else), otherwise "<home>/.local/share". No trailing slash.
std::string dataFolderOf(const char *xdgDataHome, const std::string &home, const std::string &program);

// The home folder of the user running the process: $HOME when it names an absolute folder, else
// the user database's; empty when unknown.
std::string homeFolder();

// The file name of the running program.
std::string programName();

} // namespace ox::internal
