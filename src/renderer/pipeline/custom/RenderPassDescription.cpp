#include "renderer/pipeline/custom/RenderPassDescription.h"

#include <algorithm>
#include <tuple>

#include "renderer/pipeline/custom/AccessFunctions.h"
#include "renderer/pipeline/custom/AccessGraphBuild.h"
#include "renderer/pipeline/custom/CheckedLookup.h"
#include "renderer/pipeline/custom/SubresourceNames.h"

namespace ox::render {

namespace {

uint32_t bitsOf(gfx::AccessFlagBit mask) { return static_cast<uint32_t>(mask); }

struct AttachmentRecord {
    gfx::SampleCount sampleCount{gfx::SampleCount::X1};
    AccessType accessType{AccessType::WRITE};
    uint32_t kindCode{0};
    uint32_t slotID{0};
    const PmrString *resourceName{nullptr};
    gfx::Format format{gfx::Format::UNKNOWN};
    gfx::AccessFlagBit prevAccess{gfx::AccessFlagBit::NONE};
    gfx::AccessFlagBit gfxAccess{gfx::AccessFlagBit::NONE};
    gfx::LoadOp loadOp{gfx::LoadOp::LOAD};
    gfx::StoreOp storeOp{gfx::StoreOp::STORE};
    AttachmentType attachmentType{AttachmentType::RENDER_TARGET};
};

// The records of one pass, ordered by slot ID; a repeated slot is dropped.
class SlotOrderedRecords {
public:
    explicit SlotOrderedRecords(const Allocator &alloc) : _records(alloc) {}
    void insert(const AttachmentRecord &r) {
        const auto at = std::lower_bound(_records.begin(), _records.end(), r.slotID,
                                         [](const AttachmentRecord &a, uint32_t slot) { return a.slotID < slot; });
        if (at != _records.end() && at->slotID == r.slotID) return;
        _records.insert(at, r);
    }
    const PmrVector<AttachmentRecord> &records() const { return _records; }

private:
    PmrVector<AttachmentRecord> _records;
};

uint32_t kindCodeOf(AttachmentType type) {
    switch (type) {
        case AttachmentType::DEPTH_STENCIL: return 2;
        case AttachmentType::SHADING_RATE: return 1;
        default: return 0;
    }
}

// The name of the root resource above a vertex.
const PmrString &ownerOf(uint32_t id, const ResourceGraph &g) {
    uint32_t v = id;
    for (uint32_t steps = 0; !g.vertices[v].inEdges.empty() && g.vertices[v].inEdges.front() != NULL_VERTEX &&
                             steps < g.numVertices();
         ++steps) {
        v = g.vertices[v].inEdges.front();
    }
    return g.names[v];
}

template <class Sink>
bool collectRasterViews(Graphs &graphs, uint32_t passID, uint32_t vertex, const RasterViewMap &views, Sink &&sink) {
    auto &g = graphs.resourceGraph;
    auto &ag = graphs.accessGraph;
    bool dependent = false;
    PmrVector<NameAndPlane> names(ag.accessedNames.get_allocator());
    for (const auto &[name, rasterView] : views) {
        const auto id = checkedAt(g.valueIndex, view(name));
        const auto visibility =
            getVisibility(graphs.renderGraph, graphs.layoutGraph, passID, view(rasterView.slotName)) |
            rasterView.shaderStageFlags;
        const auto [stages, mask] = getTextureStatus(view(name), rasterView.accessType, visibility, g, true);
        const auto range = getResourceRange(id, g);
        const auto [dependency, previous] = recordView(graphs, vertex, {name, rasterView.accessType, stages, mask, range});
        dependent |= dependency != 0;
        const auto &desc = g.descs[id];
        sink(AttachmentRecord{desc.sampleCount, rasterView.accessType, kindCodeOf(rasterView.attachmentType),
                              rasterView.slotID, &name, desc.format, previous, mask, rasterView.loadOp,
                              rasterView.storeOp, rasterView.attachmentType});
        names.clear();
        extractNames(view(name), rasterView, names);
        for (const auto &[subName, plane] : names) addNameOnce(view(subName), checkedAt(g.valueIndex, view(subName)), ag);
    }
    return dependent;
}

struct DepthStencilSlot {
    gfx::DepthStencilAttachment &attachment;
    AccessPair &access;
};

// A single-sampled depth-stencil takes the resolve slot while the pass is open; the pass's end
// moves it to the main slot when no multisampled one holds that.
DepthStencilSlot depthStencilSlotFor(gfx::SampleCount samples, FGRenderPassInfo &info) {
    if (samples == gfx::SampleCount::X1) {
        return {info.renderPassInfo.depthStencilResolveAttachment, info.depthStencilResolveAccess};
    }
    return {info.renderPassInfo.depthStencilAttachment, info.depthStencilAccess};
}

void fillRenderPassAttachments(const PmrVector<AttachmentRecord> &records, FGRenderPassInfo &info,
                               const ResourceGraph &g) {
    const Allocator alloc = info.attachmentOrder.get_allocator();
    for (const auto &r : records) {
        const auto &name = *r.resourceName;
        const bool isResolve = info.resolveViewCount != 0 && r.sampleCount == gfx::SampleCount::X1;
        auto existing = info.attachments.find(name);
        if (r.attachmentType == AttachmentType::DEPTH_STENCIL) {
            auto slot = depthStencilSlotFor(r.sampleCount, info);
            if (slot.attachment.format == gfx::Format::UNKNOWN) {
                slot.attachment.depthLoadOp = r.loadOp;
                slot.attachment.stencilLoadOp = r.loadOp;
                slot.attachment.sampleCount = r.sampleCount;
                slot.attachment.format = r.format;
                slot.access.first = r.prevAccess;
            }
            slot.attachment.depthStoreOp = r.storeOp;
            slot.attachment.stencilStoreOp = r.storeOp;
            slot.access.second = r.gfxAccess;
            if (existing == info.attachments.end()) {
                AttachmentInfo a(alloc);
                a.ownerName = ownerOf(checkedAt(g.valueIndex, view(name)), g);
                a.attachmentSlot = NULL_VERTEX;
                a.isResolve = isResolve ? 1 : 0;
                info.attachments.emplace(name, std::move(a));
            }
            continue;
        }
        if (existing != info.attachments.end()) {
            const auto s = existing->second.attachmentSlot;
            if (s == NULL_VERTEX) {
                auto slot = depthStencilSlotFor(r.sampleCount, info);
                slot.attachment.depthStoreOp = r.storeOp;
                slot.attachment.stencilStoreOp = r.storeOp;
                slot.access.second = r.gfxAccess;
            } else if (s < info.renderPassInfo.colorAttachments.size()) {
                info.renderPassInfo.colorAttachments[s].storeOp = r.storeOp;
                info.colorAttachmentAccesses[s].second = r.gfxAccess;
            }
            continue;
        }
        gfx::ColorAttachment color;
        color.format = r.format;
        color.sampleCount = r.sampleCount;
        color.loadOp = r.loadOp;
        color.storeOp = r.storeOp;
        info.renderPassInfo.colorAttachments.push_back(color);
        info.colorAttachmentAccesses.emplace_back(r.prevAccess, r.gfxAccess);
        AttachmentInfo a(alloc);
        a.ownerName = ownerOf(checkedAt(g.valueIndex, view(name)), g);
        a.attachmentSlot = static_cast<uint32_t>(info.attachmentOrder.size());
        a.isResolve = isResolve ? 1 : 0;
        info.attachments.emplace(name, std::move(a));
        info.attachmentOrder.push_back(name);
    }
}

} // namespace

bool recordRasterViewAccesses(Graphs &graphs, uint32_t passID, uint32_t vertex, const RasterViewMap &views) {
    return collectRasterViews(graphs, passID, vertex, views, [](const AttachmentRecord &) {});
}

void startRenderPass(Graphs &graphs, uint32_t passID, const RasterPass &pass) {
    const auto vertex = addPassVertex(graphs, passID);
    auto &ag = graphs.accessGraph;
    auto &info = ag.passInfos[vertex];
    const auto &subpasses = pass.subpassGraph.subpasses;
    if (subpasses.empty()) {
        SlotOrderedRecords records(ag.accessedNames.get_allocator());
        collectRasterViews(graphs, passID, vertex, pass.rasterViews,
                           [&](const AttachmentRecord &r) { records.insert(r); });
        checkComputeViews(graphs, passID, vertex, ag.accessNodes[vertex], pass.computeViews);
        fillRenderPassAttachments(records.records(), info, graphs.resourceGraph);
        return;
    }
    const auto &g = graphs.resourceGraph;
    uint32_t resolves = 0;
    PmrVector<std::string_view> owners(ag.accessedNames.get_allocator());
    for (const auto &subpass : subpasses) {
        resolves += static_cast<uint32_t>(subpass.resolvePairs.size());
        for (const auto &[name, rasterView] : subpass.rasterViews) {
            const auto owner = view(ownerOf(checkedAt(g.valueIndex, view(name)), g));
            if (std::find(owners.begin(), owners.end(), owner) == owners.end()) owners.push_back(owner);
        }
    }
    info.resolveViewCount = resolves;
    info.distinctViewCount = static_cast<uint32_t>(owners.size());
}

void endRenderPass(Graphs &graphs, uint32_t passID, const RasterPass &pass) {
    auto &ag = graphs.accessGraph;
    const auto vertex = checkedAt(ag.vertexOfPass, passID);
    checkedAt(graphs.relationGraph.relationOfAccess, vertex);
    auto &info = ag.passInfos[vertex];
    auto &rp = info.renderPassInfo;
    if (bitsOf(info.depthStencilResolveAccess.second) != 0 && bitsOf(info.depthStencilAccess.second) == 0) {
        std::swap(rp.depthStencilAttachment, rp.depthStencilResolveAttachment);
        std::swap(info.depthStencilAccess, info.depthStencilResolveAccess);
    }
    // Depth-stencil resources follow the colour attachments.
    for (const auto &[name, attachment] : info.attachments) {
        if (attachment.attachmentSlot == NULL_VERTEX && view(name) == view(attachment.ownerName)) {
            info.attachmentOrder.push_back(name);
        }
    }
    if (!pass.subpassGraph.subpasses.empty()) getPreserves(rp);
}

uint32_t record(uint32_t index) { return 1U << (index % 32); }

uint32_t record(const std::vector<uint32_t> &indices) {
    uint32_t bits = 0;
    for (const auto i : indices) bits |= record(i);
    return bits;
}

void extract(uint32_t bits, std::vector<uint32_t> &indices) {
    for (uint32_t i = 0; i < 32; ++i) {
        if ((bits & (1U << i)) != 0) indices.push_back(i);
    }
}

void getPreserves(gfx::RenderPassInfo &info) {
    const auto colorCount = static_cast<uint32_t>(info.colorAttachments.size());
    const uint32_t depthBit = record(colorCount);
    const uint32_t resolveBit = record(colorCount + 1);
    uint32_t laterInputs = 0;
    for (auto it = info.subpasses.rbegin(); it != info.subpasses.rend(); ++it) {
        auto &sp = *it;
        uint32_t used = record(sp.colors) | record(sp.resolves) | record(sp.inputs);
        if (sp.depthStencil != gfx::INVALID_BINDING) used |= record(sp.depthStencil);
        if (sp.depthStencilResolve != gfx::INVALID_BINDING) used |= record(sp.depthStencilResolve);
        const uint32_t candidates = laterInputs & ~used;
        uint32_t kept = candidates & ~(depthBit | resolveBit);
        if ((candidates & depthBit) != 0 && (candidates & resolveBit) != 0) kept |= depthBit;
        extract(kept, sp.preserves);
        laterInputs |= record(sp.inputs);
    }
}

uint32_t getDepthStencilSlot(uint32_t distinctViewCount, uint32_t resolveViewCount, bool hasDepthStencil) {
    return distinctViewCount + resolveViewCount - (hasDepthStencil ? 1U : 0U);
}

} // namespace ox::render
