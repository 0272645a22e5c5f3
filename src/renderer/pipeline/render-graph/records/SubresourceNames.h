#pragma once

// Names of subresources. A part of a resource (a plane of a depth-stencil texture, a slice range
// of an array texture) is a resource-graph vertex of its own, a child of its parent, named by
// the parent's name, "/" and a suffix.

#include <cstdint>
#include <string_view>
#include <utility>

#include "renderer/pipeline/render-graph/records/ResourceGraph.h"

namespace ox::render {

using NameAndPlane = std::pair<PmrString, uint32_t>;

// a + "/" + b.
PmrString concatResName(std::string_view a, std::string_view b, pmr::memory_resource *scratch);

// The name of one plane of a resource: "depth" or "stencil" below a depth-stencil texture, the
// planeID-th leaf (by name) below an array view, the name itself for a root resource. Empty,
// with an error line, when there is no such plane. Throws the checked-lookup error for an
// unknown name.
PmrString getSubresNameByPlane(std::string_view name, uint32_t planeID, const ResourceGraph &g,
                               pmr::memory_resource *scratch);

// The vertex named resourceID's name + "/" + suffix, or NULL_VERTEX.
uint32_t locateSubres(uint32_t resourceID, const ResourceGraph &g, std::string_view suffix);

// The vertex of name itself (basePlane NULL_VERTEX) or of its plane, or NULL_VERTEX.
uint32_t locateSubres(std::string_view name, const ResourceGraph &g, uint32_t basePlane,
                      pmr::memory_resource *scratch);

// The root resource above name (throws the checked-lookup error for an unknown name).
uint32_t realID(std::string_view name, const ResourceGraph &g);

// The (name, plane) pairs a raster view of resource name touches.
void extractNames(std::string_view name, const RasterView &view, PmrVector<NameAndPlane> &names);

} // namespace ox::render
