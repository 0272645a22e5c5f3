#pragma once

// Ranges of a resource as resources of their own: a target that received several moved ranges
// gets one subresource view per moved source, and the sources' names resolve to those views.

#include <cstdint>

#include "renderer/pipeline/render-graph/analysis/AccessGraph.h"
#include "renderer/pipeline/render-graph/records/ResourceGraph.h"

namespace ox::render {

// Splits the move targets with several ranges into views; throws the checked-lookup errors when
// the move records disagree with the graphs.
void subresourceAnalysis(ResourceAccessGraph &ag, ResourceGraph &g);

// "basePlane_planeCount_firstSlice_numSlices_mipLevel_levelCount".
PmrString getSubresourceNameByRange(const gfx::ResourceRange &range, pmr::memory_resource *scratch);
SubresourceView makeSubresourceView(const ResourceDesc &desc, const gfx::ResourceRange &range);
gfx::SamplerInfo makePointSamplerInfo();
// A range given relative to the resource's parent view, expressed in the root's terms.
gfx::ResourceRange getOriginRange(uint32_t resourceID, const gfx::ResourceRange &range, const ResourceGraph &g);

uint32_t addSubresourceViewVertex(std::string_view name, const ResourceDesc &desc, ResourceResidency residency,
                                  const gfx::SamplerInfo &sampler, const SubresourceView &view, ResourceGraph &g,
                                  uint32_t parent);

} // namespace ox::render
