#pragma once

// Move passes: a source's contents now live in a range of a target. A pass whose every pair can
// be a true move only rewires names and histories; any other becomes one copy per pair.

#include <cstdint>
#include <string_view>

#include "renderer/pipeline/render-graph/analysis/AccessGraph.h"
#include "renderer/pipeline/render-graph/records/RenderGraphTypes.h"
#include "renderer/pipeline/render-graph/records/ResourceGraph.h"

namespace ox::render {

void startMovePass(Graphs &graphs, uint32_t passID, const MovePass &pass);

// True when every pair of the pass can be a move; notes the ranges each pair covers in the
// target's record either way.
bool moveValidation(const MovePass &pass, ResourceAccessGraph &ag, const ResourceGraph &g);

// Marks the levels a move covers in a target's record; false when it overlaps an earlier move.
// A range outside the record marks nothing and fails.
bool rangeCheck(ResourceNode &record, const ResourceDesc &desc, std::string_view name, uint32_t firstSlice,
                uint32_t numSlices, uint32_t mipLevel, uint32_t levelCount, uint32_t plane);

uint32_t getPlaneCount(gfx::Format format);

} // namespace ox::render
