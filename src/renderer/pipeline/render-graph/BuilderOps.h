#pragma once

// The procedures the pass, subpass and queue builders share: typed access that logs instead of
// throwing (builders are driven by script), view registration on passes and subpasses, and
// queue insertion.

#include <boost/variant2/variant.hpp>

#include <string_view>

#include "base/Log.h"
#include "renderer/pipeline/render-graph/records/LayoutPath.h"
#include "renderer/pipeline/render-graph/records/RenderGraph.h"

namespace ox::render::builder {

// The payload of v when it holds the tag's kind; else logs and null.
template <class Tag>
auto *payloadIf(Tag kind, RenderGraph &g, uint32_t v, const char *operation) {
    using Payload = std::remove_reference_t<decltype(payloads(kind, g)[0])>;
    const auto *tag = boost::variant2::get_if<Tag>(&g.vertices[v].handle);
    OX_FAIL_IF(!tag, static_cast<Payload *>(nullptr),
               "%s: vertex %u is not of the kind this builder works on", operation, v);
    return &payloads(kind, g)[tag->index];
}

// A subpass's payload with its record in the parent raster pass, and that pass; all null when
// the subpass has no raster pass above it or names no record of it.
template <class Payload>
struct SubpassRefs {
    Payload *subpass{nullptr};
    Subpass *record{nullptr};
    RasterPass *pass{nullptr};
    explicit operator bool() const { return subpass != nullptr; }
};

template <class Tag>
auto subpassRefs(Tag kind, RenderGraph &g, uint32_t v, const char *operation) {
    auto *sub = payloadIf(kind, g, v, operation);
    SubpassRefs<std::remove_pointer_t<decltype(sub)>> refs;
    if (!sub) return refs;
    const uint32_t p = parent(v, g);
    RasterPass *pass = p == NULL_VERTEX ? nullptr : payloadIf(RasterPassTag{}, g, p, operation);
    OX_FAIL_IF(!pass || sub->subpassID >= pass->subpassGraph.subpasses.size(), refs,
               "%s: subpass %u has no record in a raster pass", operation, v);
    refs.subpass = sub;
    refs.record = &pass->subpassGraph.subpasses[sub->subpassID];
    refs.pass = pass;
    return refs;
}

// Inserts a vertex and lists it in the order the frame is walked.
template <class Tag, class... Args>
uint32_t addSorted(Tag kind, std::string_view name, std::string_view layoutName, RenderGraph &g, uint32_t parentID,
                   Args &&...payload) {
    const uint32_t v = addVertex(kind, name, layoutName, g, parentID, std::forward<Args>(payload)...);
    g.sortedVertices.push_back(v);
    return v;
}

// The layout vertex of name under parentID; none without a layout graph.
inline uint32_t findLayout(const LayoutGraphData *layout, uint32_t parentID, std::string_view name) {
    return layout ? findVertexByPath(parentID, name, *layout) : NULL_VERTEX;
}

inline PmrString key(std::string_view name, const RenderGraph &g) { return makeString(name, g.names.get_allocator()); }

// Appends a view to the list of its resource (every call appends).
void addComputeView(ComputeViewMap &views, std::string_view resource, const ComputeView &view);
// The same for a view made with the map's allocator, moved in without copying its names.
void addComputeView(ComputeViewMap &views, std::string_view resource, ComputeView &&view);

// The first stages recorded for a material texture stay.
void addMaterialTexture(ShaderStageMap &textures, std::string_view resource, gfx::ShaderStageFlagBit flags);

// A storage buffer or image a pass reads or writes (both are the same view).
void addStorageView(ComputeViewMap &views, std::string_view resource, AccessType access, std::string_view slotName);

// A raster view declared on a subpass: a repeat only renames its slots; a new one lands in the
// subpass, its record and (unless the pass holds the name) the pass.
template <class Payload>
void addSubpassRasterView(const SubpassRefs<Payload> &refs, std::string_view resource, std::string_view slotName,
                          std::string_view stencilSlotName, AccessType access, AttachmentType type,
                          gfx::LoadOp loadOp, gfx::StoreOp storeOp, gfx::ClearFlagBit clearFlags,
                          const gfx::Color &color);

// Stage flags replace those of the resource's raster view and each of its compute views.
void setStages(RasterViewMap *rasterViews, ComputeViewMap &computeViews, std::string_view resource,
               gfx::ShaderStageFlagBit flags);

// The sampler of a sampled texture, stored under its slot's descriptor when the layout knows it.
void registerSampler(RenderData &data, const LayoutGraphData *layout, std::string_view slotName,
                     gfx::Sampler *sampler);

struct QueueSite {
    uint32_t vertex{NULL_VERTEX};
    uint32_t phaseID{NULL_VERTEX};
};
// A queue under parentVertex whose phase is looked up under passName's stage when given, else
// under defaultLayoutParent.
QueueSite addQueueVertex(RenderGraph &g, const LayoutGraphData *layout, uint32_t parentVertex,
                         uint32_t defaultLayoutParent, QueueHint hint, std::string_view phaseName,
                         std::string_view passName);

ResolvePair makeColorResolve(std::string_view source, std::string_view target, const Allocator &alloc);
ResolvePair makeDepthStencilResolve(std::string_view source, std::string_view target, gfx::ResolveMode depthMode,
                                    gfx::ResolveMode stencilMode, const Allocator &alloc);

inline ComputeView sampledView(std::string_view slotName, uint32_t plane, const Allocator &alloc) {
    return {slotName, AccessType::READ, plane, gfx::ClearFlagBit::NONE, ClearValueType::NONE, {},
            gfx::ShaderStageFlagBit::NONE, alloc};
}
inline ComputeView storageView(std::string_view slotName, AccessType access, const Allocator &alloc) {
    return {slotName, access, 0U, gfx::ClearFlagBit::NONE, ClearValueType::NONE, {}, gfx::ShaderStageFlagBit::NONE,
            alloc};
}

} // namespace ox::render::builder
