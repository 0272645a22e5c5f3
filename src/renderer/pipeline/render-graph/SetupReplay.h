#pragma once

// Makes a set-up's told calls again from their bytes in the graph's set-up record, through
// builders of the graph's own, in their order: a graph kept from the last set-up is set up so
// when this set-up's calls part from the last one's.

#include <cstdint>
#include <span>

namespace ox::render {

class PipelineRuntime;
class RenderGraph;
struct LayoutGraphData;

void replaySetup(RenderGraph &g, PipelineRuntime *pipeline, const LayoutGraphData *layout,
                 std::span<const uint8_t> calls);

} // namespace ox::render
