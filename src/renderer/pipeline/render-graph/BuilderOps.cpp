#include "renderer/pipeline/render-graph/BuilderOps.h"

#include "renderer/pipeline/render-graph/records/RenderDataWriters.h"

namespace ox::render::builder {

namespace {
PmrVector<ComputeView> &viewsOf(ComputeViewMap &views, std::string_view resource) {
    auto it = views.find(resource);
    if (it == views.end()) {
        const Allocator alloc = views.get_allocator();
        it = views.emplace(makeString(resource, alloc), PmrVector<ComputeView>(alloc)).first;
    }
    return it->second;
}
} // namespace

void addComputeView(ComputeViewMap &views, std::string_view resource, const ComputeView &view) {
    viewsOf(views, resource).push_back(view);
}

void addComputeView(ComputeViewMap &views, std::string_view resource, ComputeView &&view) {
    viewsOf(views, resource).push_back(std::move(view));
}

void addMaterialTexture(ShaderStageMap &textures, std::string_view resource, gfx::ShaderStageFlagBit flags) {
    if (textures.find(resource) == textures.end()) textures.emplace(makeString(resource, textures.get_allocator()), flags);
}

void addStorageView(ComputeViewMap &views, std::string_view resource, AccessType access, std::string_view slotName) {
    addComputeView(views, resource, storageView(slotName, access, views.get_allocator()));
}

namespace {
// "_" stands for "keep the slot name the view has".
bool renames(std::string_view slotName) { return !slotName.empty() && slotName != "_"; }
void rename(RasterView &view, std::string_view slotName, std::string_view stencilSlotName) {
    if (renames(slotName)) view.slotName.assign(slotName.data(), slotName.size());
    if (renames(stencilSlotName)) view.stencilSlotName.assign(stencilSlotName.data(), stencilSlotName.size());
}
} // namespace

template <class Payload>
void addSubpassRasterView(const SubpassRefs<Payload> &refs, std::string_view resource, std::string_view slotName,
                          std::string_view stencilSlotName, AccessType access, AttachmentType type,
                          gfx::LoadOp loadOp, gfx::StoreOp storeOp, gfx::ClearFlagBit clearFlags,
                          const gfx::Color &color) {
    auto &subViews = refs.subpass->rasterViews;
    auto &recordViews = refs.record->rasterViews;
    const auto slotID = static_cast<uint32_t>(subViews.size());
    if (auto it = recordViews.find(resource); it != recordViews.end()) {
        rename(it->second, slotName, stencilSlotName);
        if (auto sub = subViews.find(resource); sub != subViews.end()) rename(sub->second, slotName, stencilSlotName);
        return;
    }
    const Allocator alloc = subViews.get_allocator();
    RasterView view(slotName, stencilSlotName, access, type, loadOp, storeOp, clearFlags, color,
                    gfx::ShaderStageFlagBit::NONE, alloc);
    view.slotID = slotID;
    recordViews.emplace(makeString(resource, alloc), view);
    subViews.emplace(makeString(resource, alloc), view);
    auto &passViews = refs.pass->rasterViews;
    if (passViews.find(resource) == passViews.end()) passViews.emplace(makeString(resource, alloc), view);
}

template void addSubpassRasterView(const SubpassRefs<RasterSubpass> &, std::string_view, std::string_view,
                                   std::string_view, AccessType, AttachmentType, gfx::LoadOp, gfx::StoreOp,
                                   gfx::ClearFlagBit, const gfx::Color &);
template void addSubpassRasterView(const SubpassRefs<ComputeSubpass> &, std::string_view, std::string_view,
                                   std::string_view, AccessType, AttachmentType, gfx::LoadOp, gfx::StoreOp,
                                   gfx::ClearFlagBit, const gfx::Color &);

void setStages(RasterViewMap *rasterViews, ComputeViewMap &computeViews, std::string_view resource,
               gfx::ShaderStageFlagBit flags) {
    if (rasterViews) {
        if (auto it = rasterViews->find(resource); it != rasterViews->end()) it->second.shaderStageFlags = flags;
    }
    if (auto it = computeViews.find(resource); it != computeViews.end()) {
        for (auto &view : it->second) view.shaderStageFlags = flags;
    }
}

void registerSampler(RenderData &data, const LayoutGraphData *layout, std::string_view slotName,
                     gfx::Sampler *sampler) {
    if (sampler && layout) setSamplerImpl(data, *layout, slotName, sampler);
}

QueueSite addQueueVertex(RenderGraph &g, const LayoutGraphData *layout, uint32_t parentVertex,
                         uint32_t defaultLayoutParent, QueueHint hint, std::string_view phaseName,
                         std::string_view passName) {
    const uint32_t layoutParent = passName.empty() ? defaultLayoutParent : findLayout(layout, NULL_VERTEX, passName);
    QueueSite site;
    site.phaseID = findLayout(layout, layoutParent, phaseName);
    const uint32_t passLayoutID = passName.empty() ? NULL_VERTEX : layoutParent;
    site.vertex = addSorted(QueueTag{}, phaseName, phaseName, g, parentVertex, hint, site.phaseID, passLayoutID);
    return site;
}

ResolvePair makeColorResolve(std::string_view source, std::string_view target, const Allocator &alloc) {
    return {source, target, ResolveFlags::COLOR, gfx::ResolveMode::AVERAGE, gfx::ResolveMode::NONE, alloc};
}

ResolvePair makeDepthStencilResolve(std::string_view source, std::string_view target, gfx::ResolveMode depthMode,
                                    gfx::ResolveMode stencilMode, const Allocator &alloc) {
    ResolveFlags flags = ResolveFlags::NONE;
    if (depthMode != gfx::ResolveMode::NONE) flags |= ResolveFlags::DEPTH;
    if (stencilMode != gfx::ResolveMode::NONE) flags |= ResolveFlags::STENCIL;
    return {source, target, flags, depthMode, stencilMode, alloc};
}

} // namespace ox::render::builder
