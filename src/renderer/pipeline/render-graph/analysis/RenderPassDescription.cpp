#include "renderer/pipeline/render-graph/analysis/RenderPassDescription.h"

#include <algorithm>
#include <tuple>

#include "renderer/pipeline/render-graph/analysis/AccessFunctions.h"
#include "renderer/pipeline/render-graph/analysis/AccessGraphBuild.h"
#include "renderer/pipeline/render-graph/records/CheckedLookup.h"
#include "renderer/pipeline/render-graph/records/SubresourceNames.h"

namespace ox::render {

namespace {

uint32_t bitsOf(gfx::AccessFlagBit mask) { return static_cast<uint32_t>(mask); }

struct AttachmentRecord {
    gfx::SampleCount sampleCount{gfx::SampleCount::X1};
    AccessType accessType{AccessType::WRITE};
    uint32_t kindCode{0};
    uint32_t slotID{0};
    const PmrString *resourceName{nullptr};
    uint32_t resourceID{NULL_VERTEX}; // the resource graph's vertex of the name
    gfx::Format format{gfx::Format::UNKNOWN};
    gfx::AccessFlagBit prevAccess{gfx::AccessFlagBit::NONE};
    gfx::AccessFlagBit gfxAccess{gfx::AccessFlagBit::NONE};
    gfx::LoadOp loadOp{gfx::LoadOp::LOAD};
    gfx::StoreOp storeOp{gfx::StoreOp::STORE};
    AttachmentType attachmentType{AttachmentType::RENDER_TARGET};
};

// The records of one pass in one of two orders: by slot ID alone (a pass, or the only subpass of
// one), or by content (sample count, access type, kind code, name) where several subpasses share
// the pass's attachments. A record equal under the order is dropped.
class AttachmentSet {
public:
    enum class Order : uint8_t { SLOT, CONTENT };
    AttachmentSet(Order order, const Allocator &alloc) : _order(order), _records(alloc) {}
    void insert(const AttachmentRecord &r) {
        const auto at = std::lower_bound(_records.begin(), _records.end(), r,
                                         [this](const AttachmentRecord &a, const AttachmentRecord &b) {
                                             return less(a, b);
                                         });
        if (at != _records.end() && !less(r, *at)) return;
        _records.insert(at, r);
    }
    uint32_t size() const { return static_cast<uint32_t>(_records.size()); }
    const PmrVector<AttachmentRecord> &records() const { return _records; }

private:
    bool less(const AttachmentRecord &a, const AttachmentRecord &b) const {
        if (_order == Order::SLOT) return a.slotID < b.slotID;
        return std::tuple(static_cast<uint32_t>(a.sampleCount), static_cast<uint32_t>(a.accessType), a.kindCode,
                          view(*a.resourceName)) < std::tuple(static_cast<uint32_t>(b.sampleCount),
                                                              static_cast<uint32_t>(b.accessType), b.kindCode,
                                                              view(*b.resourceName));
    }
    Order _order;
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

struct Collected {
    bool dependent{false};
    bool hasDepthStencil{false};
};

template <class Sink>
Collected collectRasterViews(Graphs &graphs, uint32_t passID, uint32_t vertex, const RasterViewMap &views,
                             Sink &&sink) {
    auto &g = graphs.resourceGraph;
    auto &ag = graphs.accessGraph;
    Collected out;
    PmrVector<NameAndPlane> names(ag.accessedNames.get_allocator());
    for (const auto &[name, rasterView] : views) {
        const auto id = checkedAt(g.valueIndex, view(name));
        const auto visibility =
            getVisibility(graphs.renderGraph, graphs.layoutGraph, passID, view(rasterView.slotName)) |
            rasterView.shaderStageFlags;
        const auto [stages, mask] = getTextureStatus(id, rasterView.accessType, visibility, g, true);
        const auto range = getResourceRange(id, g);
        const auto [dependency, previous] =
            recordView(graphs, vertex, {name, id, rasterView.accessType, stages, mask, range});
        out.dependent |= dependency != 0;
        out.hasDepthStencil |= rasterView.attachmentType == AttachmentType::DEPTH_STENCIL;
        const auto &desc = g.descs[id];
        sink(AttachmentRecord{desc.sampleCount, rasterView.accessType, kindCodeOf(rasterView.attachmentType),
                              rasterView.slotID, &name, id, desc.format, previous, mask, rasterView.loadOp,
                              rasterView.storeOp, rasterView.attachmentType});
        // Other views name the resource itself, which recordView has mapped.
        if (rasterView.attachmentType != AttachmentType::DEPTH_STENCIL) continue;
        names.clear();
        extractNames(view(name), rasterView, names);
        for (const auto &[subName, plane] : names) addNameOnce(view(subName), checkedAt(g.valueIndex, view(subName)), ag);
    }
    return out;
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
                a.ownerName = ownerOf(r.resourceID, g);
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
        a.ownerName = ownerOf(r.resourceID, g);
        a.attachmentSlot = static_cast<uint32_t>(info.attachmentOrder.size());
        a.isResolve = isResolve ? 1 : 0;
        info.attachments.emplace(name, std::move(a));
        info.attachmentOrder.push_back(name);
    }
}

} // namespace


void startRenderPass(Graphs &graphs, uint32_t passID, const RasterPass &pass) {
    const auto vertex = addPassVertex(graphs, passID);
    auto &ag = graphs.accessGraph;
    auto &info = ag.passInfos[vertex];
    if (auto *spare = graphs.spareRenderPassInfos; spare && !spare->empty()) {
        info.renderPassInfo = std::move(spare->back());
        spare->pop_back();
    }
    const auto &subpasses = pass.subpassGraph.subpasses;
    if (subpasses.empty()) {
        AttachmentSet records(AttachmentSet::Order::SLOT, ag.accessedNames.get_allocator());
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

namespace {

constexpr auto COLOR_ATTACHMENT_WRITE = static_cast<gfx::AccessFlagBit>(0x200000);
constexpr auto DEPTH_STENCIL_ATTACHMENT_WRITE = static_cast<gfx::AccessFlagBit>(0x400000);

// The raster pass a subpass belongs to and the description it adds to.
struct EnclosingPass {
    uint32_t passID{NULL_VERTEX};
    const RasterPass *pass{nullptr};
    FGRenderPassInfo *info{nullptr};
};

EnclosingPass enclosingPass(Graphs &graphs, uint32_t subpassID) {
    const auto &rg = graphs.renderGraph;
    const auto up = parent(subpassID, rg);
    if (up == NULL_VERTEX) throwKeyNotFound(HASHED_KEY_NOT_FOUND);
    const auto *tag = boost::variant2::get_if<RasterPassTag>(&rg.vertices[up].handle);
    if (tag == nullptr) throwKeyNotFound(HASHED_KEY_NOT_FOUND);
    auto &info = graphs.accessGraph.passInfos[checkedAt(graphs.accessGraph.vertexOfPass, up)];
    return {up, &rg.rasterPasses[tag->index], &info};
}

// Resolve targets are written by the pass and become attachments of their own.
bool collectResolveTargets(Graphs &graphs, uint32_t vertex, const PmrVector<ResolvePair> &pairs,
                           AttachmentSet &set) {
    auto &g = graphs.resourceGraph;
    bool lastDependent = false;
    for (const auto &pair : pairs) {
        const auto id = checkedAt(g.valueIndex, view(pair.target));
        const auto &desc = g.descs[id];
        const bool ds = desc.format == gfx::Format::DEPTH_STENCIL;
        const auto mask = ds ? DEPTH_STENCIL_ATTACHMENT_WRITE : COLOR_ATTACHMENT_WRITE;
        const auto range = getResourceRange(id, g);
        const auto [dependency, previous] =
            recordView(graphs, vertex, {pair.target, id, AccessType::WRITE, gfx::ShaderStageFlagBit::FRAGMENT, mask, range});
        lastDependent = dependency != 0;
        set.insert(AttachmentRecord{desc.sampleCount, AccessType::WRITE, ds ? 2U : 0U, set.size(), &pair.target, id,
                                    desc.format, previous, mask, gfx::LoadOp::DISCARD, gfx::StoreOp::STORE,
                                    ds ? AttachmentType::DEPTH_STENCIL : AttachmentType::RENDER_TARGET});
    }
    return lastDependent;
}

const ResolvePair *resolvePairOf(const RasterSubpass &subpass, const PmrString &target) {
    for (const auto &pair : subpass.resolvePairs) {
        if (pair.target == target) return &pair;
    }
    return nullptr;
}

// The subpass ID of the subpass of the same raster pass that made a history entry, if any.
uint32_t subpassOfVertex(const Graphs &graphs, uint32_t accessVertex, uint32_t rasterPassID) {
    const auto &rg = graphs.renderGraph;
    const auto passID = graphs.accessGraph.vertexPass[accessVertex];
    if (passID >= rg.numVertices()) return NULL_VERTEX;
    const auto *tag = boost::variant2::get_if<RasterSubpassTag>(&rg.vertices[passID].handle);
    if (tag == nullptr || parent(passID, rg) != rasterPassID) return NULL_VERTEX;
    return rg.rasterSubpasses[tag->index].subpassID;
}

void addSubpassDependency(const Graphs &graphs, const AttachmentRecord &r, uint32_t vertex,
                          const EnclosingPass &enclosing, uint32_t subpassID) {
    auto &ag = graphs.accessGraph;
    auto &deps = enclosing.info->renderPassInfo.dependencies;
    deps.emplace_back();
    const auto &name = *r.resourceName;
    const auto *found = findHistory(ag, graphs.resourceGraph, r.resourceID);
    if (found == nullptr) throwKeyNotFound(ORDERED_KEY_NOT_FOUND);
    const auto &history = *found;
    // The entry before the last; the last is this subpass's own.
    auto prevEntry = history.end();
    if (history.size() >= 2) prevEntry = std::prev(history.end(), 2);
    const auto prev = prevEntry == history.end() ? gfx::AccessFlagBit::NONE : prevEntry->second.gfxAccess;
    const auto cur = checkedAt(ag.accessNodes[vertex].statusByName, view(name), FLAT_KEY_NOT_FOUND).gfxAccess;
    const bool isBuffer = graphs.resourceGraph.descs[r.resourceID].dimension == ResourceDimension::BUFFER;
    if (!accessDependent(prev, cur, isBuffer) || bitsOf(prev) == 0) return;
    gfx::SubpassDependency dep;
    dep.srcSubpass = subpassOfVertex(graphs, prevEntry->first, enclosing.passID);
    dep.dstSubpass = subpassID;
    dep.prevAccesses = prev;
    dep.nextAccesses = r.gfxAccess;
    deps.push_back(dep);
}

// The subpass record of one raster subpass, from its attachments in set order.
void describeSubpass(const Graphs &graphs, uint32_t vertex, const RasterSubpass &subpass, const AttachmentSet &set,
                     const EnclosingPass &enclosing, bool hasDepthStencil, bool needsDependencies) {
    auto &info = *enclosing.info;
    const auto &g = graphs.resourceGraph;
    info.renderPassInfo.subpasses.emplace_back();
    if (set.size() == 0) return;
    const auto k = getDepthStencilSlot(info.distinctViewCount, info.resolveViewCount, hasDepthStencil);
    for (const auto &r : set.records()) {
        auto &sp = info.renderPassInfo.subpasses.back();
        const auto &name = *r.resourceName;
        const auto &a = checkedAt(info.attachments, view(name), ORDERED_KEY_NOT_FOUND);
        const bool ds = g.descs[r.resourceID].format == gfx::Format::DEPTH_STENCIL;
        // A single-sampled view that no resolve pair targets is an ordinary attachment.
        const auto *pair = a.isResolve != 0 ? resolvePairOf(subpass, name) : nullptr;
        if (pair != nullptr && ds) {
            sp.depthStencilResolve = k + 1;
            if (pair->mode != gfx::ResolveMode::NONE) sp.depthResolveMode = pair->mode;
            if (pair->mode1 != gfx::ResolveMode::NONE) sp.stencilResolveMode = pair->mode1;
        } else if (pair != nullptr) {
            if (sp.resolves.empty()) {
                const auto views = static_cast<uint32_t>(subpass.rasterViews.size());
                sp.resolves.assign(views - (hasDepthStencil && views != 0 ? 1U : 0U), gfx::INVALID_BINDING);
            }
            const auto source = checkedAt(info.attachments, view(pair->source), ORDERED_KEY_NOT_FOUND).attachmentSlot;
            if (source < sp.resolves.size()) sp.resolves[source] = a.attachmentSlot;
        } else if (ds) {
            if (r.accessType == AccessType::WRITE) {
                sp.depthStencil = k;
            } else {
                sp.inputs.push_back(k);
                if (r.accessType == AccessType::READ_WRITE) sp.depthStencil = k;
            }
        } else {
            if (r.accessType != AccessType::WRITE) sp.inputs.push_back(a.attachmentSlot);
            if (r.accessType != AccessType::READ) sp.colors.push_back(a.attachmentSlot);
            if (r.accessType == AccessType::READ_WRITE) {
                info.renderPassInfo.dependencies.push_back(
                    {subpass.subpassID, subpass.subpassID, nullptr, r.gfxAccess, r.gfxAccess});
            }
        }
        if (needsDependencies) addSubpassDependency(graphs, r, vertex, enclosing, subpass.subpassID);
    }
}

} // namespace

void startRenderSubpass(Graphs &graphs, uint32_t passID, const RasterSubpass &subpass) {
    const auto vertex = addPassVertex(graphs, passID);
    const auto enclosing = enclosingPass(graphs, passID);
    const auto order = enclosing.pass->subpassGraph.subpasses.size() == 1 ? AttachmentSet::Order::SLOT
                                                                          : AttachmentSet::Order::CONTENT;
    AttachmentSet set(order, graphs.accessGraph.accessedNames.get_allocator());
    const auto collected =
        collectRasterViews(graphs, passID, vertex, subpass.rasterViews, [&](const AttachmentRecord &r) { set.insert(r); });
    const bool computeDependent =
        checkComputeViews(graphs, passID, vertex, graphs.accessGraph.accessNodes[vertex], subpass.computeViews);
    const bool resolveDependent = collectResolveTargets(graphs, vertex, subpass.resolvePairs, set);
    fillRenderPassAttachments(set.records(), *enclosing.info, graphs.resourceGraph);
    describeSubpass(graphs, vertex, subpass, set, enclosing, collected.hasDepthStencil,
                    collected.dependent || computeDependent || resolveDependent);
}

void startComputeSubpass(Graphs &graphs, uint32_t passID, const ComputeSubpass &subpass) {
    const auto vertex = addPassVertex(graphs, passID);
    const auto enclosing = enclosingPass(graphs, passID);
    AttachmentSet set(AttachmentSet::Order::CONTENT, graphs.accessGraph.accessedNames.get_allocator());
    collectRasterViews(graphs, passID, vertex, subpass.rasterViews, [&](const AttachmentRecord &r) { set.insert(r); });
    checkComputeViews(graphs, passID, vertex, graphs.accessGraph.accessNodes[vertex], subpass.computeViews);
    fillRenderPassAttachments(set.records(), *enclosing.info, graphs.resourceGraph);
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
