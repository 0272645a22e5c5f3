#pragma once

// Finding a layout-graph vertex (stage, subpass, phase) from a parent vertex and a name, through
// the graph's path index.

#include <cstdint>
#include <string_view>

#include "renderer/pipeline/custom/LayoutGraphData.h"

namespace ox::render {

// "/" + the names from the root down to parentID, each followed by "/", then name; the chain
// follows each vertex's first parent. parentID 0xFFFFFFFF gives "/" + name.
PmrString buildVertexPath(uint32_t parentID, std::string_view name, const LayoutGraphData &g);

// Folds "/./" and a trailing "/." away and resolves "/.." against the segment before it; a path
// that climbs above the root becomes empty.
void normalizeVertexPath(PmrString &path);

// The vertex at the normalised path, or 0xFFFFFFFF.
uint32_t findVertexByPath(uint32_t parentID, std::string_view name, const LayoutGraphData &g);

} // namespace ox::render
