#pragma once

#include <string>
#include <vector>

namespace ox::extension {

// File operations below a root folder that never leave it: every relative path is checked
// by the path rule and walked one component at a time without following symbolic links, so
// a link planted inside the root cannot redirect a write.
namespace contained {

// Creates the folders of `relative` below root (all of them when it ends in "/", else all but
// the last component). False when a component is a link or not a folder, with errno telling why.
bool makeParents(const std::string &root, const std::string &relative);

// Opens `relative` below root for writing, truncating; -1 on refusal, with errno telling why
// (ELOOP or ENOTDIR for a link on the way, EINVAL for a path naming no file). The caller closes it.
int openForWrite(const std::string &root, const std::string &relative);

// Regular files below root, relative, in no particular order; links are not followed.
std::vector<std::string> listFiles(const std::string &root);

// Hard-links root/relative to otherRoot/relative, creating folders; false on failure.
bool linkInto(const std::string &root, const std::string &otherRoot, const std::string &relative);

// Creates one folder whose parent exists; true when it is there afterwards.
bool makeFolder(const std::string &path);

bool exists(const std::string &root, const std::string &relative);

// Removes a whole tree without following links; true when nothing is left.
bool removeTree(const std::string &path);

// Swaps two folders in one step (both must exist); a missing `to` is a plain rename.
bool exchange(const std::string &from, const std::string &to);

} // namespace contained
} // namespace ox::extension
