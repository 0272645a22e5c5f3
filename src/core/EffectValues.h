#pragma once
// The loosely typed values of effect descriptions that script fills: precompile value lists,
// property defaults and editor hints. Kept here so the script conversions can see them.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace ox {

using IPreCompileInfoValueType =
    std::variant<std::monostate, std::vector<bool>, std::vector<int32_t>, std::vector<std::string>>;
using IPreCompileInfo = std::unordered_map<std::string, IPreCompileInfoValueType>;

// A property's default: a list of numbers or a string.
using PropertyValue = std::variant<std::monostate, std::vector<float>, std::string>;
using PropertyEditorValue = std::variant<std::monostate, std::string, bool, float, std::vector<float>>;
using DefineEditorValue = std::variant<std::string, bool>;

} // namespace ox
