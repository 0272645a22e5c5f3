#pragma once
// Moves typed property values in and out of a pass's float block memory, and turns shader
// macro values into text and truth values.

#include <string>
#include <unordered_map>
#include <vector>

#include "core/assets/EffectRecords.h"
#include "core/assets/MaterialProperty.h"

namespace ox {

using GFXTypeReaderCallback = void (*)(const float *, MaterialProperty &, int32_t);
using GFXTypeWriterCallback = void (*)(float *, const MaterialProperty &, int32_t);
using GFXTypeValidatorCallback = bool (*)(const MaterialProperty &);

// Entries for types 0, 5-8, 13-16, 21 and 25; callers skip a type without an entry.
extern const std::unordered_map<gfx::Type, GFXTypeReaderCallback> type2reader;
extern const std::unordered_map<gfx::Type, GFXTypeWriterCallback> type2writer;
extern const std::unordered_map<gfx::Type, GFXTypeValidatorCallback> type2validator;

const std::vector<float> &getDefaultFloatArrayFromType(gfx::Type type);
const std::string &getDefaultStringFromType(gfx::Type type);
const std::string &getStringFromType(gfx::Type type);

// Lists shorter than the type's component count are padded with zeros.
MaterialProperty toMaterialProperty(gfx::Type type, const std::vector<float> &values);

// Copies each source entry that differs (alternative or value) into target; true when any did.
bool overrideMacros(MacroRecord &target, const MacroRecord &source);
bool macroRecordAsBool(const MacroValue &value);
std::string macroRecordAsString(const MacroValue &value);

} // namespace ox
