#pragma once

#include <string>
#include <vector>

// Path-string functions: "/" is written, "/" and "\\" are read. They never touch the file system.
// extname, basename and changeExtname ignore a query part from the first "?" (unless it starts
// the path); changeBasename keeps the part from the last "?".
namespace ox {

std::string join(const std::vector<std::string> &segments);
// From the last "." to the end, dot included; "" without one.
std::string extname(const std::string &path);
// Everything before the last ".".
std::string mainFileName(const std::string &path);
// The last segment, without `ext` when it ends with it (ignoring ASCII case).
std::string basename(const std::string &path, const std::string &ext = "");
std::string dirname(const std::string &path);
std::string changeExtname(const std::string &path, const std::string &ext = "");
std::string changeBasename(const std::string &path, const std::string &base, bool keepExt = false);
// Removes "segment/.." pairs.
std::string normalize(const std::string &path);
// Without one trailing "/" or "\\".
std::string stripSep(const std::string &path);
char getSeperator();

} // namespace ox
