#pragma once

#include <functional>
#include <string>
#include <system_error>

namespace ox::internal {

// Removes `root` and everything below it, the contents of a folder before the folder, without
// following symbolic links (a link is removed, not what it names). Stops at the first entry that
// cannot be removed and hands its path and the reason to `failed`. False when root does not exist.
// One folder is open at a time, so the depth of a tree is bounded only by the length of its paths.
bool removeFolderTree(const std::string &root,
                      const std::function<void(const std::string &path, const std::error_code &reason)> &failed);

} // namespace ox::internal
