#pragma once
// Shader macro values, macro-record lists and effect-description values from script.

#include <vector>

#include "script/jswrapper/v8/Object.h"
#include "script/jswrapper/v8/Value.h"
#include "core/EffectValues.h"
#include "core/PipelineRuntime.h"

// A number (fraction truncated), a boolean or a string; any other kind is refused, unchanged.
bool sevalue_to_native(const se::Value &from, ox::MacroValue *to, se::Object *ctx = nullptr);
// An array of plain objects, one record per element; undefined or null empties the list.
bool sevalue_to_native(const se::Value &from, std::vector<ox::MacroRecord> *to, se::Object *ctx = nullptr);
// A non-empty array whose first element's kind (number, string, boolean) picks the list.
bool sevalue_to_native(const se::Value &from, ox::IPreCompileInfoValueType *to, se::Object *ctx = nullptr);
// An array (numbers, 0 for other elements) or a string; anything else leaves it unchanged.
bool sevalue_to_native(const se::Value &from, ox::PropertyValue *to, se::Object *ctx = nullptr);
// A string or a boolean; anything else leaves it unchanged.
bool sevalue_to_native(const se::Value &from, ox::DefineEditorValue *to, se::Object *ctx = nullptr);
// A number, a boolean or a string; an array through the list-of-strings conversion (the record
// keeps its list hints as text); any other kind gives the empty entry. False only when an
// object does not convert.
bool sevalue_to_native(const se::Value &from, ox::PropertyEditorValue *to, se::Object *ctx = nullptr);
