#include "renderer/pipeline/render-graph/analysis/FrameAnalysisCache.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <type_traits>

#include "gfx/base/GFXDevice.h"
#include "renderer/pipeline/render-graph/analysis/FrameGraphDispatcher.h"
#include "renderer/pipeline/render-graph/records/LayoutGraphData.h"
#include "renderer/pipeline/render-graph/records/RenderGraph.h"
#include "renderer/pipeline/render-graph/records/ResourceGraph.h"

namespace ox::render {

namespace {

// What the analysis reads of an upload pair: where it writes, not the bytes.
struct UploadTarget {
    OX_RENDER_RECORD(UploadTarget, target, mipLevels, numSlices, targetMostDetailedMip, targetFirstSlice,
                     targetPlaneSlice);
    explicit UploadTarget(const allocator_type &alloc) : target(alloc) {}
    UploadTarget(const UploadPair &pair, const allocator_type &alloc)
    : target(pair.target, alloc), mipLevels(pair.mipLevels), numSlices(pair.numSlices),
      targetMostDetailedMip(pair.targetMostDetailedMip), targetFirstSlice(pair.targetFirstSlice),
      targetPlaneSlice(pair.targetPlaneSlice) {}
    bool sameAs(const UploadPair &pair) const {
        return target == pair.target && mipLevels == pair.mipLevels && numSlices == pair.numSlices &&
               targetMostDetailedMip == pair.targetMostDetailedMip && targetFirstSlice == pair.targetFirstSlice &&
               targetPlaneSlice == pair.targetPlaneSlice;
    }

    PmrString target;
    uint32_t mipLevels{0};
    uint32_t numSlices{0};
    uint32_t targetMostDetailedMip{0};
    uint32_t targetFirstSlice{0};
    uint32_t targetPlaneSlice{0};
};

// A subresource view's range; its texture is made at mount and is no concern of the analysis.
struct ViewRange {
    explicit ViewRange(const SubresourceView &v)
    : format(v.format), firstMip(v.indexOrFirstMipLevel), mips(v.numMipLevels), firstSlice(v.firstArraySlice),
      slices(v.numArraySlices), firstPlane(v.firstPlane), planes(v.numPlanes) {}
    bool operator==(const ViewRange &) const = default;
    gfx::Format format;
    uint16_t firstMip;
    uint16_t mips;
    uint16_t firstSlice;
    uint16_t slices;
    uint16_t firstPlane;
    uint16_t planes;
};

// The render-graph arrays the analysis reads: the ownership tree, the layout names visibility is
// looked up under, the order, and every payload kind that declares accesses.
#define OX_ANALYSED_PAYLOADS(X)                          \
    X(rasterPasses) X(rasterSubpasses) X(computeSubpasses) \
    X(computePasses) X(resolvePasses) X(movePasses) X(raytracePasses)
#define OX_ANALYSED_GRAPH_ARRAYS(X) X(vertices) X(objects) X(layoutNodes) X(sortedVertices) OX_ANALYSED_PAYLOADS(X)

template <class Vector>
bool sameSpan(const Vector &a, const Vector &b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

template <class Target, class Source>
void assignSpan(Target &target, const Source &source) {
    target.clear();
    target.insert(target.end(), source.begin(), source.end());
}

// Records whose every byte is a member's compare as bytes; one with padding (or floats, whose
// equal values may differ in bytes) compares member by member: padding is never written, so its
// bytes are neither equal nor defined.
template <class Record>
bool sameRecordBytes(const Record *a, const Record *b, size_t count) {
    if constexpr (std::has_unique_object_representations_v<Record>) {
        return std::memcmp(a, b, count * sizeof(Record)) == 0;
    } else {
        return std::equal(a, a + count, b);
    }
}

template <class Record>
bool sameRecords(const PmrVector<Record> &a, const PmrVector<Record> &b) {
    static_assert(std::is_trivially_copyable_v<Record>);
    return a.size() == b.size() && (a.empty() || sameRecordBytes(a.data(), b.data(), a.size()));
}

bool sameIDs(const PmrVector<uint32_t> &a, const PmrVector<uint32_t> &b) { return sameRecords(a, b); }

bool sameHandle(const ResourceGraphHandle &a, const ResourceGraphHandle &b) {
    static_assert(std::is_trivially_copyable_v<ResourceGraphHandle>);
    return sameRecordBytes(&a, &b, 1);
}

// The resource vertices: kinds, payload indices and edges.
bool sameVertices(const PmrVector<ResourceGraph::Vertex> &a, const PmrVector<ResourceGraph::Vertex> &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i != a.size(); ++i) {
        if (!sameHandle(a[i].handle, b[i].handle) || !sameIDs(a[i].inEdges, b[i].inEdges) ||
            !sameIDs(a[i].outEdges, b[i].outEdges)) {
            return false;
        }
    }
    return true;
}

// What the analysis changed in one resource.
struct ResourceEffect {
    uint32_t id{0};
    ResourceDesc desc;
    ResourceStates states;
};

} // namespace

struct FrameAnalysisCache::Inputs {
    explicit Inputs(const Allocator &alloc)
    :
#define OX_INIT_ARRAY(member) member(alloc),
      OX_ANALYSED_GRAPH_ARRAYS(OX_INIT_ARRAY)
#undef OX_INIT_ARRAY
      copyPairs(alloc), uploadTargets(alloc), copyPassShapes(alloc), resourceVertices(alloc), traits(alloc),
      viewRanges(alloc), descsBefore(alloc), statesBefore(alloc), effects(alloc) {}

    bool sameGraph(const RenderGraph &g) const {
#define OX_SAME_ARRAY(member) &&sameSpan(member, g.member)
        return true OX_ANALYSED_GRAPH_ARRAYS(OX_SAME_ARRAY) && sameCopies(g);
#undef OX_SAME_ARRAY
    }
    bool sameCopies(const RenderGraph &g) const {
        if (g.copyPasses.size() != copyPassShapes.size()) return false;
        size_t copy = 0;
        size_t upload = 0;
        for (size_t i = 0; i != g.copyPasses.size(); ++i) {
            const CopyPass &pass = g.copyPasses[i];
            if (pass.copyPairs.size() != copyPassShapes[i].first || pass.uploadPairs.size() != copyPassShapes[i].second) {
                return false;
            }
            for (const CopyPair &pair : pass.copyPairs) {
                if (!(pair == copyPairs[copy++])) return false;
            }
            for (const UploadPair &pair : pass.uploadPairs) {
                if (!uploadTargets[upload++].sameAs(pair)) return false;
            }
        }
        return true;
    }
    bool sameResources(const ResourceGraph &r) const {
        if (!sameRecords(statesBefore, r.states) || !sameRecords(descsBefore, r.descs) || !sameRecords(traits, r.traits) ||
            viewRanges.size() != r.subresourceViews.size() || !sameVertices(resourceVertices, r.vertices)) {
            return false;
        }
        for (size_t i = 0; i != viewRanges.size(); ++i) {
            if (!(viewRanges[i] == ViewRange(r.subresourceViews[i]))) return false;
        }
        return true;
    }
    // A graph that has seen no change since it was last compared is not walked again, nor one
    // whose set-up made it as the graph the copies are of was made.
    bool graphUnchanged(const RenderGraph &g) const {
        return generation == g.generation() && revision == g.revision();
    }
    bool sameSetup(const RenderGraph &g) const { return contents != 0 && contents == g.setupRecord().contents(); }
    // Resources last found equal to the copies, with no effects to apply, at a revision that has
    // not moved since are equal still.
    bool resourcesUnchanged(const ResourceGraph &r) const {
        return resourcesSeen && resourceRevision == r.revision();
    }
    // A kept analysis made from these graphs on this device.
    bool madeFrom(const ResourceGraph &r, const RenderGraph &g, const LayoutGraphData &l, const gfx::Device *d) const {
        return dispatcher && graph == &g && resources == &r && layout == &l && layoutVertices == l.numVertices() &&
               device == d;
    }
    bool matches(const ResourceGraph &r, const RenderGraph &g, const LayoutGraphData &l,
                 const gfx::Device *d) const {
        return madeFrom(r, g, l, d) && (resourcesUnchanged(r) || sameResources(r)) && (graphUnchanged(g) || sameSetup(g) || sameGraph(g));
    }
    void noteSeen(const RenderGraph &g) {
        generation = g.generation();
        revision = g.revision();
        contents = g.setupRecord().contents();
    }

    void recordBefore(const ResourceGraph &r, const RenderGraph &g, const LayoutGraphData &l, const gfx::Device *d) {
        graph = &g;
        resources = &r;
        layout = &l;
        layoutVertices = l.numVertices();
        device = d;
        noteSeen(g);
#define OX_COPY_ARRAY(member) assignSpan(member, g.member);
        OX_ANALYSED_GRAPH_ARRAYS(OX_COPY_ARRAY)
#undef OX_COPY_ARRAY
        copyPairs.clear();
        uploadTargets.clear();
        copyPassShapes.clear();
        for (const CopyPass &pass : g.copyPasses) {
            copyPassShapes.emplace_back(pass.copyPairs.size(), pass.uploadPairs.size());
            copyPairs.insert(copyPairs.end(), pass.copyPairs.begin(), pass.copyPairs.end());
            for (const UploadPair &pair : pass.uploadPairs) uploadTargets.emplace_back(pair);
        }
        assignSpan(resourceVertices, r.vertices);
        assignSpan(traits, r.traits);
        assignSpan(descsBefore, r.descs);
        assignSpan(statesBefore, r.states);
        viewRanges.clear();
        for (const SubresourceView &v : r.subresourceViews) viewRanges.emplace_back(v);
    }
    // What the analysis changed in the resources: the states carried into the next frame and the
    // textures it found to need views of another format; only the resources it changed are kept.
    void recordAfter(const ResourceGraph &r) {
        descsAfter = r.descs.size();
        statesAfter = r.states.size();
        effects.clear();
        const size_t common = std::min({descsBefore.size(), statesBefore.size(), r.descs.size(), r.states.size()});
        for (size_t i = 0; i != common; ++i) {
            if (!(r.descs[i] == descsBefore[i]) || !(r.states[i] == statesBefore[i])) {
                effects.push_back({static_cast<uint32_t>(i), r.descs[i], r.states[i]});
            }
        }
    }
    // The resources match what the kept analysis started from (so they are as many as it left).
    void applyEffects(ResourceGraph &r) const {
        if (effects.empty()) return;
        for (const ResourceEffect &effect : effects) {
            r.descs[effect.id] = effect.desc;
            r.states[effect.id] = effect.states;
        }
        r.changed();
    }
    bool effectsFit(const ResourceGraph &r) const {
        return descsAfter == r.descs.size() && statesAfter == r.states.size();
    }

    std::optional<FrameGraphDispatcher> dispatcher;
    const RenderGraph *graph{nullptr};
    uint64_t generation{0}; // of the graph when its arrays were last found equal to the copies
    uint64_t revision{0};
    uint64_t contents{0}; // what the graph's set-up record named it then (0: nothing)
    const ResourceGraph *resources{nullptr};
    uint64_t resourceRevision{0}; // of the resources when last found equal to the copies
    bool resourcesSeen{false};
    const LayoutGraphData *layout{nullptr};
    uint32_t layoutVertices{0};
    const gfx::Device *device{nullptr};

    PmrVector<RenderGraph::Vertex> vertices;
    PmrVector<RenderGraph::Object> objects;
    PmrVector<PmrString> layoutNodes;
    PmrVector<uint32_t> sortedVertices;
#define OX_PAYLOAD_ARRAY(member) std::remove_cvref_t<decltype(std::declval<RenderGraph>().member)> member;
    OX_ANALYSED_PAYLOADS(OX_PAYLOAD_ARRAY)
#undef OX_PAYLOAD_ARRAY
    PmrVector<CopyPair> copyPairs;
    PmrVector<UploadTarget> uploadTargets;
    PmrVector<std::pair<size_t, size_t>> copyPassShapes; // copy pairs, upload pairs per copy pass

    PmrVector<ResourceGraph::Vertex> resourceVertices;
    PmrVector<ResourceTraits> traits;
    PmrVector<ViewRange> viewRanges;
    PmrVector<ResourceDesc> descsBefore;
    PmrVector<ResourceStates> statesBefore;
    size_t descsAfter{0}; // how many the analysis left
    size_t statesAfter{0};
    PmrVector<ResourceEffect> effects;
};

FrameAnalysisCache::FrameAnalysisCache(pmr::memory_resource *scratch)
: _scratch(scratch), _inputs(std::make_unique<Inputs>(Allocator(scratch))) {}

FrameAnalysisCache::~FrameAnalysisCache() = default;

void FrameAnalysisCache::clear() {
    _inputs->dispatcher.reset();
    _inputs->graph = nullptr;
    _inputs->resources = nullptr;
    _inputs->layout = nullptr;
    _inputs->device = nullptr;
    _inputs->resourcesSeen = false;
    _reused = false;
}

bool FrameAnalysisCache::keptUnmoved(const ResourceGraph &resources, const RenderGraph &graph,
                                     const LayoutGraphData &layout) const {
    const Inputs &in = *_inputs;
    return _reused && in.effects.empty() && in.resourcesUnchanged(resources) && in.graphUnchanged(graph) &&
           in.madeFrom(resources, graph, layout, gfx::Device::getInstance()) && in.effectsFit(resources);
}

const FrameGraphDispatcher *FrameAnalysisCache::analyse(ResourceGraph &resources, const RenderGraph &graph,
                                                        const LayoutGraphData &layout,
                                                        std::vector<gfx::RenderPassInfo> *spareRenderPassInfos) {
    Inputs &in = *_inputs;
    const gfx::Device *device = gfx::Device::getInstance();
    if (in.matches(resources, graph, layout, device) && in.effectsFit(resources)) {
        in.noteSeen(graph);
        in.applyEffects(resources);
        // Applied effects leave the resources unlike the copies: the next frame compares them.
        in.resourcesSeen = in.effects.empty();
        in.resourceRevision = resources.revision();
        _reused = true;
        return &*in.dispatcher;
    }
    _reused = false;
    in.resourcesSeen = false;
    in.dispatcher.reset(); // hands its render-pass descriptions back to the spare bin
    in.recordBefore(resources, graph, layout, device);
    FrameGraphDispatcher &fgd = in.dispatcher.emplace(resources, graph, layout, _scratch, Allocator(_scratch));
    fgd.enableMemoryAliasing(false);
    fgd.enablePassReorder(false);
    fgd.setParalellWeight(0);
    fgd.recycleRenderPassInfos(spareRenderPassInfos);
    if (!fgd.run()) {
        clear();
        return nullptr;
    }
    in.recordAfter(resources);
    return &fgd;
}

} // namespace ox::render
