#pragma once
// Values and counts the runtime tests share.

#include <cstddef>

#include "layers/dragonbones/BaseObject.h"

namespace dragonBones::testing {

constexpr float kPi = 3.14159265F;

// Objects alive and not parked in a pool: what a parse or a run leaves behind when it leaks.
inline std::size_t liveOutsidePools() {
    std::size_t count = 0;
    for (BaseObject *object : BaseObject::getAllObjects()) {
        count += object->isInPool() ? 0 : 1;
    }
    return count;
}

} // namespace dragonBones::testing
