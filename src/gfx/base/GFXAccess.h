#pragma once

// Access sets of barriers and descriptor bindings, derived from how a resource is used: its usage
// flags, the memory access (read, write or both) and the shader stages that see it.

#include "gfx/base/GFXDef.h"

namespace ox::gfx {

// Returned for a combination rejected as inconsistent.
constexpr AccessFlagBit INVALID_ACCESS_FLAGS = static_cast<AccessFlagBit>(0xFFFFFFFFU);
// The access set of a texture with no usage at all.
constexpr AccessFlagBit NO_USAGE_ACCESS_FLAGS = static_cast<AccessFlagBit>(0x40000U);

AccessFlagBit getAccessFlags(BufferUsageBit usage, MemoryUsageBit memUsage, MemoryAccessBit access,
                             ShaderStageFlagBit visibility);
AccessFlagBit getAccessFlags(TextureUsageBit usage, MemoryAccessBit access, ShaderStageFlagBit visibility);
AccessFlagBit getDeviceAccessFlags(TextureUsageBit usage, MemoryAccessBit access, ShaderStageFlagBit visibility);

} // namespace ox::gfx
