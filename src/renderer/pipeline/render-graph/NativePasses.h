#pragma once

// Adding the frame's top-level passes to a render graph. Raster and compute passes are tied by
// name to a stage of the layout graph and come back as builders (owned by the caller); transfer
// passes are complete when added.

#include <cstdint>
#include <string_view>
#include <vector>

#include "renderer/pipeline/render-graph/NativeBuilders.h"

namespace ox::render {

class RenderGraph;
struct LayoutGraphData;

// What every pass builder is made from: the pipeline it reports to, the frame's graph and the
// layout graph that names resolve in (may be null: every layout ID is then none).
struct PassSite {
    PipelineRuntime *pipeline{nullptr};
    RenderGraph *graph{nullptr};
    const LayoutGraphData *layout{nullptr};
};

RenderPassBuilder *addRenderPass(const PassSite &site, uint32_t width, uint32_t height, std::string_view passName);
MultisampleRenderPassBuilder *addMultisampleRenderPass(const PassSite &site, uint32_t width, uint32_t height,
                                                       uint32_t count, uint32_t quality, std::string_view passName);
ComputePassBuilder *addComputePass(const PassSite &site, std::string_view passName);

void addResolvePass(RenderGraph &g, const std::vector<ResolvePair> &pairs);
void addCopyPass(RenderGraph &g, const std::vector<CopyPair> &pairs);
// The pairs' bytes change owner: the caller's list is left empty.
void addUploadPass(RenderGraph &g, std::vector<UploadPair> &pairs);
void addMovePass(RenderGraph &g, const std::vector<MovePair> &pairs);

} // namespace ox::render
