#pragma once

// Keeps the last frame's analysis of the render graph for the next frame. Script builds the
// same graph over the same resources frame after frame, and the analysis (access graph,
// barriers, render-pass descriptions) is a function of what it reads: the passes' views and
// ownership tree, the named resources' descriptions, residencies and carried states, the layout
// graph and the device's barrier cache. When all of that equals what the kept analysis was made
// from, the next frame takes the kept analysis and the resource states it left, and gets
// exactly what analysing again would give. A render graph whose generation and revision are those
// it was last found equal at has not changed since and is not walked again, nor is one set up by
// the same told calls as the graph last found equal (its set-up record names the same contents);
// likewise the resources' flat arrays are not compared again while the resource graph's revision
// stays where they were last found equal.

#include <memory>
#include <vector>

#include "gfx/base/GFXInfos.h"
#include "renderer/pipeline/render-graph/records/RenderAllocator.h"

namespace ox::render {

class FrameGraphDispatcher;
class RenderGraph;
class ResourceGraph;
struct LayoutGraphData;

class FrameAnalysisCache {
public:
    // The analyses and what they were made from live in `scratch`.
    explicit FrameAnalysisCache(pmr::memory_resource *scratch);
    ~FrameAnalysisCache();
    FrameAnalysisCache(const FrameAnalysisCache &) = delete;
    FrameAnalysisCache &operator=(const FrameAnalysisCache &) = delete;

    // The frame's analysis: the kept one when nothing it read has changed, else a new one made
    // and kept. Null when the graph cannot be analysed (logged); nothing is kept then.
    // Raster passes take their render-pass descriptions from `spareRenderPassInfos`.
    const FrameGraphDispatcher *analyse(ResourceGraph &resources, const RenderGraph &graph,
                                        const LayoutGraphData &layout,
                                        std::vector<gfx::RenderPassInfo> *spareRenderPassInfos);
    // Drops the kept analysis (the graphs or the device it refers to are going away).
    void clear();
    // Whether the last analyse() served the kept analysis.
    bool reused() const { return _reused; }
    // Whether analyse() would serve the kept analysis again and change nothing: it served it last
    // time with no effect to apply, and neither the graph nor the resources moved since (their
    // stamps), nor the layout graph or the device.
    bool keptUnmoved(const ResourceGraph &resources, const RenderGraph &graph, const LayoutGraphData &layout) const;

private:
    struct Inputs;
    pmr::memory_resource *_scratch;
    std::unique_ptr<Inputs> _inputs;
    bool _reused{false};
};

} // namespace ox::render
