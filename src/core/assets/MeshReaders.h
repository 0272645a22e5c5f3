#pragma once
// Per-format component readers and writers over a data view: raw stored values, normalised
// integers unscaled and half floats as their bits. Formats without a row get empty functions.

#include <cstdint>
#include <functional>

#include "core/DataView.h"
#include "core/TypedArray.h"
#include "gfx/base/GFXDef.h"

namespace ox {

using TypedArrayValue = TypedArrayElementType;
using MeshReader = std::function<TypedArrayValue(uint32_t offset)>;
// Writes only the alternative of its row; any other value is ignored.
using MeshWriter = std::function<void(uint32_t offset, const TypedArrayValue &value)>;

MeshReader getReader(const DataView &view, gfx::Format format);
MeshWriter getWriter(DataView &view, gfx::Format format);
// Bytes per component of a format (size / count), 0 for formats without components.
uint32_t componentWidth(gfx::Format format);
const gfx::FormatInfo &formatInfo(gfx::Format format);

} // namespace ox
