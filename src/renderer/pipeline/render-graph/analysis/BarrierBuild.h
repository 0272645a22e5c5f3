#pragma once

// Turning the frame's access history into synchronisation: barriers before and after passes,
// the next accesses of raster attachments and their general barriers, subpass dependencies that
// hand a resource out of a render pass, and the state carried resources take into the next frame.

#include "renderer/pipeline/render-graph/analysis/AccessGraph.h"

namespace ox::render {

class FrameGraphDispatcher;

// Needs the access graph built; throws the checked-lookup errors when the graphs disagree.
void buildBarriers(FrameGraphDispatcher &dispatcher);

// True when either access writes.
bool isTransitionStatusDependent(const AccessStatus &before, const AccessStatus &after);

} // namespace ox::render
