#pragma once
// Shader macro values and macro-record lists from script.

#include <vector>

#include "bindings/jswrapper/v8/Object.h"
#include "bindings/jswrapper/v8/Value.h"
#include "core/PipelineRuntime.h"

// A number (fraction truncated), a boolean or a string; any other kind is refused, unchanged.
bool sevalue_to_native(const se::Value &from, ox::MacroValue *to, se::Object *ctx = nullptr);
// An array of plain objects, one record per element; undefined or null empties the list.
bool sevalue_to_native(const se::Value &from, std::vector<ox::MacroRecord> *to, se::Object *ctx = nullptr);
