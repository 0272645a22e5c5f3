#pragma once

#include <cstdint>

namespace se {

// Chosen by script; stored, never interpreted here.
using PoolType = uint32_t;

} // namespace se
