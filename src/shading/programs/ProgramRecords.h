#pragma once
// Program templates: a shader description plus what variant building needs (define key bits,
// constant macro lines, the key form).

#include <functional>

#include "core/assets/EffectRecords.h"

namespace ox {

struct IDefineRecord : IDefineInfo {
    // The define's value in key bits; empty until the template's macros are populated.
    std::function<int32_t(const MacroValue &)> map;
    int32_t offset{0};
};

struct IProgramInfo : IShaderInfo {
    std::string effectName;
    // Replaces the base record's define list, which stays empty in a template.
    std::vector<IDefineRecord> defines;
    std::string constantMacros;
    bool uber{false};

    void copyFrom(const IShaderInfo &o);
};

} // namespace ox
