#pragma once

#include <string_view>

namespace ox::extension {

// A path that names something below a root: not empty, relative, no ".." segment, no NUL.
// Both separators count, so a name that is safe here is safe on every platform.
bool isContainedPath(std::string_view path);

// One of the manager's own file names, which downloads must never replace, however the path is
// spelt ("./version.manifest", ".//project.manifest").
bool isManagerFileName(std::string_view path);

// Remote locations are fetched over http or https only.
bool isHttpUrl(std::string_view url);

} // namespace ox::extension
