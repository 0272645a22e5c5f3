#pragma once

// The owner of one frame's analysis of the render graph: it builds the access graph once and
// answers the recording code's questions about a pass by its render-graph ID.

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "renderer/pipeline/render-graph/analysis/AccessGraph.h"

namespace ox::render {

// What the recorder needs to make one raster pass's gfx render pass and framebuffer. The
// framebuffer's render pass is left null: the recorder sets it once it made the render pass.
struct RenderingInfo {
    explicit RenderingInfo(const Allocator &alloc) : clearColors(alloc) {}
    gfx::RenderPassInfo renderPassInfo;
    gfx::FramebufferInfo framebufferInfo;
    PmrVector<gfx::Color> clearColors;
    float clearDepth{0};
    uint8_t clearStencil{0};
};

inline constexpr uint32_t FIRST_INPUT_SLOT = 128;

struct PersistentRenderPassAndFramebuffer;

// What recording works out for one vertex from names, kept with the analysis: an analysis that
// later frames of the same graph over the same resources reuse answers them without looking
// names up again. Each part is filled on first use.
struct RecordingMemo {
    OX_RENDER_RECORD(RecordingMemo, layoutID, hasIndex, index, hasMounts, mounts, renderPass, renderPassDrops);
    explicit RecordingMemo(const allocator_type &alloc) : index(alloc), mounts(alloc) {}

    static constexpr uint32_t UNKNOWN = 0xFFFFFFFE;
    uint32_t layoutID{UNKNOWN};  // the layout-graph vertex of the vertex's layout name
    bool hasIndex{false};
    DescriptorIndex index;       // descriptor (or input slot) to resource
    bool hasMounts{false};
    PmrVector<uint32_t> mounts;  // the resources a pass mounts, in mounting order
    // The cached gfx render pass, valid while the resource graph has dropped no cached pass since.
    const PersistentRenderPassAndFramebuffer *renderPass{nullptr};
    uint64_t renderPassDrops{0};
};

class FrameGraphDispatcher {
public:
    FrameGraphDispatcher(ResourceGraph &resourceGraph, const RenderGraph &renderGraph,
                         const LayoutGraphData &layoutGraph, pmr::memory_resource *scratch, const Allocator &alloc);
    ~FrameGraphDispatcher();
    FrameGraphDispatcher(const FrameGraphDispatcher &) = delete;
    FrameGraphDispatcher &operator=(const FrameGraphDispatcher &) = delete;

    // Reordering is built and tested but off at runtime: barriers follow declaration order.
    void enablePassReorder(bool enable) { passReorderEnabled = enable; }
    // Stored for memory aliasing, which does nothing yet.
    void enableMemoryAliasing(bool enable) { memoryAliasingEnabled = enable; }
    // Clamped to [0, 1]; NaN counts as 0.
    void setParalellWeight(float weight);
    // Raster passes take their gfx render-pass descriptions from this bin and the dispatcher
    // hands them back emptied when it ends, so their storage outlives the frame's analysis.
    void recycleRenderPassInfos(std::vector<gfx::RenderPassInfo> *bin) { spareRenderPassInfos = bin; }

    // Builds the access graph (once per dispatcher), then the barriers. A frame whose graphs disagree fails here
    // with an error line, and nothing of the half-built analysis is used.
    bool run();

    // Queries by render-graph pass ID; an unknown pass throws the checked-lookup error.
    const BarrierNode &getBarrier(uint32_t passID) const;
    const gfx::RenderPassInfo &getRenderPassInfo(uint32_t passID) const;
    const ResourceAccessNode &getAccessNode(uint32_t passID) const;
    uint32_t realResourceID(std::string_view name) const;
    // The render-pass description, framebuffer textures and clear values of a raster pass.
    RenderingInfo getRenderPassAndFrameBuffer(uint32_t passID, const ResourceGraph &resources) const;
    // Only the clear values, in attachment order, as the current frame's graph gives them: a
    // cached render pass is shared by frames that clear to other values.
    void getClearValues(uint32_t passID, RenderingInfo &info) const;
    // Maps the descriptors the views bind (and, with raster views, the input slots they read) to
    // the resources backing them; an ID already present keeps its first resource.
    void buildDescriptorIndex(const ComputeViewMap &computeViews, DescriptorIndex &out) const;
    void buildDescriptorIndex(const ComputeViewMap &computeViews, const RasterViewMap &rasterViews,
                              DescriptorIndex &out) const;
    // The pass's own access of the resource and the access of the pass after it in the
    // resource's history (its own again when it is the last).
    std::pair<gfx::AccessFlagBit, gfx::AccessFlagBit> getResourceAccess(uint32_t passID, uint32_t resourceID) const;
    // The recording memo of a render-graph vertex (see RecordingMemo).
    RecordingMemo &memoOf(uint32_t vertex) const;

    ResourceAccessGraph accessGraph;
    ResourceGraph &resourceGraph;
    const RenderGraph &renderGraph;
    const LayoutGraphData &layoutGraph;
    pmr::memory_resource *scratch;
    RelationGraph relationGraph;
    bool passReorderEnabled{false};
    bool memoryAliasingEnabled{false};
    bool accessGraphReady{false};
    float parallelWeight{0.0F};
    std::vector<gfx::RenderPassInfo> *spareRenderPassInfos{nullptr};

private:
    uint32_t vertexOf(uint32_t passID) const;

    mutable PmrVector<RecordingMemo> _memos;
};

} // namespace ox::render
