#pragma once
// Walks the components of a strided buffer, hands each to a callback and writes what it returns
// to the same position of an output view (joint indices remapped through a joint map).

#include <cstdint>
#include <functional>
#include <optional>
#include <variant>

#include "core/DataView.h"
#include "gfx/base/GFXDef.h"

namespace ox {

using MapBufferValue = std::variant<std::monostate, int32_t, float>;
using MapBufferCallback = std::function<MapBufferValue(const MapBufferValue &value, uint32_t componentIndex,
                                                       const DataView &target)>;

// With out null the results go to a copy of target's bytes, returned; else into *out and an
// empty view comes back. Elements that would leave either view, formats without a 1-, 2- or 4-byte
// integer or a 4-byte float component, and an empty callback are refused with an error line.
DataView mapBuffer(DataView &target, const MapBufferCallback &callback, std::optional<gfx::Format> format,
                   std::optional<uint32_t> offset, std::optional<uint32_t> length, std::optional<uint32_t> stride,
                   DataView *out);

} // namespace ox
