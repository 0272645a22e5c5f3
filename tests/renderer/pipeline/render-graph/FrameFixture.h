#pragma once

#include <gtest/gtest.h>

#include "renderer/pipeline/render-graph/analysis/FrameGraphDispatcher.h"
#include "renderer/pipeline/render-graph/records/LayoutGraphData.h"
#include "renderer/pipeline/render-graph/records/RenderGraph.h"
#include "renderer/pipeline/render-graph/records/ResourceGraph.h"
#include "gfx/support/RecordingDevice.h"

namespace ox::render::test {

// One frame's graphs and their dispatcher over the recording device, which makes the barriers.
struct FrameFixture : ::testing::Test {
    gfx::test::RecordingDevice device;
    Allocator alloc;
    ResourceGraph resources{alloc};
    RenderGraph graph{alloc};
    LayoutGraphData layout{alloc};
    FrameGraphDispatcher dispatcher{resources, graph, layout, pmr::new_delete_resource(), alloc};
};

} // namespace ox::render::test
