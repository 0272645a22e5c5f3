#pragma once

// Recording of one frame's render graph: what beginning and ending each kind of vertex puts into
// the frame's command buffer.

#include <boost/container/static_vector.hpp>

#include <memory>
#include <optional>

#include "gfx/base/GFXInfos.h"
#include "renderer/pipeline/render-graph/records/RenderAllocator.h"

namespace ox::gfx {
class CommandBuffer;
class Device;
class RenderPass;
} // namespace ox::gfx

namespace ox::render {

class CustomPipelineContext;
class FrameGraphDispatcher;
class ExecutionPipeline;
class NativeRenderContext;
class RenderGraph;
class ResourceGraph;
struct KeptFrameCommands;
struct LayoutGraphData;

struct RenderGraphVisitorContext {
    NativeRenderContext &context;
    const LayoutGraphData &layoutGraph;
    const RenderGraph &renderGraph;
    ResourceGraph &resourceGraph;
    const FrameGraphDispatcher &dispatcher;
    gfx::Device *device{nullptr};
    gfx::CommandBuffer *cmdBuff{nullptr};
    ExecutionPipeline &pipeline;
    PmrVector<std::optional<gfx::Viewport>> &viewportStack;
    std::shared_ptr<CustomPipelineContext> customContext;
    pmr::memory_resource *scratch{nullptr};
    gfx::RenderPass *currentPass{nullptr};
    uint32_t subpassIndex{0};
    uint32_t currentPassID{0xFFFFFFFF};
    // Raster passes and their subpasses nest two deep at most; a third push throws.
    boost::container::static_vector<bool, 2> showStatistics;
    // The serial of the frame's analysis (NativeRenderContext::analysisSerial).
    uint64_t analysis{0};
    // False when the frame's passes use what the last frame mounted, unchanged since.
    bool mountResources{true};
    // Where the frame's commands are kept to be issued again (null: nowhere). While keeping,
    // cmdBuff passes what it is given on to frameCmdBuff, which live steps record into.
    KeptFrameCommands *keep{nullptr};
    gfx::CommandBuffer *frameCmdBuff{nullptr};
    // The step of the pass order being begun or ended.
    uint32_t step{0};
    // A top-level pass whose descriptor sets this frame prepared already.
    uint32_t preparedPass{0xFFFFFFFF};
};

void beginVertex(RenderGraphVisitorContext &ctx, uint32_t vertex);
void endVertex(RenderGraphVisitorContext &ctx, uint32_t vertex);

// Issues the commands a kept frame recorded into ctx.cmdBuff, each live step run again in its
// place. Answers the step of the pass order from which the frame must be visited instead (a pass
// whose descriptor sets are no longer those its binds were recorded with), or NO_STEP when all of
// it was issued.
inline constexpr size_t NO_STEP = static_cast<size_t>(-1);
size_t reissueKeptFrame(RenderGraphVisitorContext &ctx, const KeptFrameCommands &kept);

} // namespace ox::render
