#pragma once
// A per-model shader macro: a name and a macro value. Lists of patches are kept sorted by name.

#include <string>

#include "core/PipelineRuntime.h"

namespace ox::scene {

struct IMacroPatch {
    std::string name;
    MacroValue value;

    // Name order only: unsigned bytes over the shorter length, then the shorter name first.
    static bool compare(const IMacroPatch &lhs, const IMacroPatch &rhs) { return lhs.name < rhs.name; }
    // Same name, same alternative, same content.
    bool operator==(const IMacroPatch &) const = default;
};

} // namespace ox::scene
