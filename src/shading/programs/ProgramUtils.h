#pragma once
// Turns shader descriptions into program templates and answers per-variant questions.

#include <string>
#include <unordered_map>
#include <vector>

#include "shading/programs/ProgramRecords.h"

namespace ox {
namespace render {

struct IMacroInfo {
    std::string name;
    std::string value;
    bool isDefault{false};
};

using HandleMap = std::unordered_map<std::string, uint32_t>;

// Assigns key bits and value mappers to the defines and writes the constant macro lines.
// False (logged) when a number define lacks its range or a string define its options; the
// template must then not be used for variants.
bool populateMacros(IProgramInfo &tmpl);

HandleMap genHandles(const IProgramInfo &tmpl);
HandleMap genHandles(const gfx::ShaderInfo &info);

// Define sets whose macro lines differ never share a key. With `overrides`, the key of `defines`
// with every entry of `overrides` put over them (as a merged copy would give), made without one.
std::string getVariantKey(const IProgramInfo &tmpl, const MacroRecord &defines,
                          const MacroRecord *overrides = nullptr);

// Nullopt (logged) when an absent define has no range or options to take its default from.
std::optional<std::vector<IMacroInfo>> prepareDefines(const MacroRecord &defines,
                                                      const std::vector<IDefineRecord> &infos);

std::vector<gfx::Attribute> getActiveAttributes(const IProgramInfo &tmpl,
                                                const std::vector<gfx::Attribute> &gfxAttributes,
                                                const MacroRecord &defines);

std::string getShaderInstanceName(const std::string &name, const std::vector<IMacroInfo> &macros);

// Passes with a propertyIndex and no properties take a copy of that pass's properties.
void addEffectDefaultProperties(std::vector<ITechniqueInfo> &techniques);

} // namespace render
} // namespace ox
