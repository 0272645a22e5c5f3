#pragma once

#include <string>

namespace ox::jsb_internal {

// Passes the calling module's directory to every requireModule(x) call not preceded by a
// letter or digit: requireModule(x, currentScriptDir). The argument ends at the first ")" and
// does not cross a line end.
std::string rewriteRequireModuleCalls(const std::string &text);

// The module text inside the wrapper function that gives it exports and its directory; the
// directory is emitted as an escaped string literal, so no path can change the code.
std::string wrapModuleSource(const std::string &text, const std::string &moduleDir);

// The name a module is evaluated under: its path below the bundle's Resources folder.
std::string moduleEvaluationName(const std::string &fullPath);

} // namespace ox::jsb_internal
