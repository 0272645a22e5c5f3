#pragma once

// The per-frame analysis records: one access vertex per pass with what the pass reads and writes,
// the history of every resource's accesses this frame, and the pass graph reordering works on.
// Everything draws from the allocator it is built with, so a frame's analysis can live in an
// arena and be dropped with it.

#include <boost/container/flat_set.hpp>

#include <cstdint>
#include <utility>

#include "gfx/base/GFXInfos.h"
#include "gfx/base/GFXObject.h"
#include "renderer/pipeline/render-graph/records/RenderCommonTypes.h"

namespace ox::render {

class RenderGraph;
class ResourceGraph;
struct LayoutGraphData;

// The pass IDs of the two vertices that frame every access graph.
inline constexpr uint32_t HEAD_PASS_ID = 0xFFFFFFFE;
inline constexpr uint32_t PRESENT_PASS_ID = 0xFFFFFFFF;

struct AccessStatus {
    gfx::AccessFlagBit gfxAccess{gfx::AccessFlagBit::NONE};
    gfx::ResourceRange range;
    bool operator==(const AccessStatus &) const = default;
};

// How one pass views one resource; built on the stack while a view is recorded.
struct ViewStatus {
    const PmrString &resourceName;
    uint32_t resourceID; // the resource graph's vertex of the name
    AccessType accessType;
    gfx::ShaderStageFlagBit stages;
    gfx::AccessFlagBit gfxAccess;
    const gfx::ResourceRange &range;
};

template <class K>
using PmrFlatSet = boost::container::flat_set<K, std::less<>, PmrAlloc<K>>;
using StringIDMap = PmrUnorderedMap<PmrString, uint32_t, PmrStringHash, PmrStringEqual>;

// One attachment slot of a raster pass.
struct AttachmentInfo {
    OX_RENDER_RECORD(AttachmentInfo, ownerName, attachmentSlot, isResolve);
    explicit AttachmentInfo(const allocator_type &alloc) : ownerName(alloc) {}

    PmrString ownerName;
    uint32_t attachmentSlot{NULL_VERTEX}; // colour index; none for the depth-stencil
    uint32_t isResolve{0};
};

// Previous and next access of an attachment.
using AccessPair = std::pair<gfx::AccessFlagBit, gfx::AccessFlagBit>;

// The render-pass description of one raster pass.
struct FGRenderPassInfo {
    OX_RENDER_RECORD(FGRenderPassInfo, colorAttachmentAccesses, depthStencilAccess, depthStencilResolveAccess,
                     renderPassInfo, attachmentOrder, attachments, resolveViewCount, distinctViewCount);
    explicit FGRenderPassInfo(const allocator_type &alloc)
    : colorAttachmentAccesses(alloc), attachmentOrder(alloc), attachments(alloc) {}

    PmrVector<AccessPair> colorAttachmentAccesses;
    AccessPair depthStencilAccess{};
    AccessPair depthStencilResolveAccess{};
    gfx::RenderPassInfo renderPassInfo;
    PmrVector<PmrString> attachmentOrder;
    PmrMap<PmrString, AttachmentInfo> attachments;
    uint32_t resolveViewCount{0};
    uint32_t distinctViewCount{0};
};

// One barrier on one resource between two passes: kind 0 full, 1 the first half of a split
// barrier (after the earlier pass), 2 its second half (before the later pass).
struct ResourceBarrier {
    uint32_t resourceID{NULL_VERTEX};
    uint32_t kind{0};
    const gfx::GFXObject *gfxBarrier{nullptr}; // owned by the device's cache
    uint32_t firstVertex{NULL_VERTEX};
    uint32_t lastVertex{NULL_VERTEX};
    AccessStatus before;
    AccessStatus after;
};

struct BarrierNode {
    OX_RENDER_RECORD(BarrierNode, front, rear);
    explicit BarrierNode(const allocator_type &alloc) : front(alloc), rear(alloc) {}

    PmrVector<ResourceBarrier> front; // before the pass
    PmrVector<ResourceBarrier> rear;  // after it
};

struct ResourceAccessNode {
    OX_RENDER_RECORD(ResourceAccessNode, statusByName);
    explicit ResourceAccessNode(const allocator_type &alloc) : statusByName(alloc) {}

    PmrFlatMap<PmrString, AccessStatus> statusByName; // the first status of a name wins
};

struct LeafFlags {
    bool external{false}; // touched a resource whose state outlives the frame
    bool cullable{true};  // and only read it
};

// Which parts of a move target have been moved into: per plane, per array slice, per mip level
// the level's index once taken, NULL_VERTEX until then.
struct SliceMoveRecord {
    OX_RENDER_RECORD(SliceMoveRecord, full, levels);
    explicit SliceMoveRecord(const allocator_type &alloc) : levels(alloc) {}
    bool full{false};
    PmrVector<uint32_t> levels;
};
struct PlaneMoveRecord {
    OX_RENDER_RECORD(PlaneMoveRecord, full, slices);
    explicit PlaneMoveRecord(const allocator_type &alloc) : slices(alloc) {}
    bool full{false};
    PmrVector<SliceMoveRecord> slices;
};
struct ResourceNode {
    OX_RENDER_RECORD(ResourceNode, full, planes);
    explicit ResourceNode(const allocator_type &alloc) : planes(alloc) {}
    bool full{false};
    PmrVector<PlaneMoveRecord> planes;
};

// Per move target: range name -> the source moved into that range.
using RangeSources = PmrFlatMap<PmrString, PmrString>;

using AccessHistory = PmrFlatMap<uint32_t, AccessStatus>;

// The histories of accessHistory by the resource-graph vertex of their name, so the analysis
// finds them by number. The entries point into the map's nodes, which stay put while the map
// lives; the index remembers which map it was filled from and is void for any other (a copied or
// moved graph), and findHistory then fills it again.
class HistoryIndex {
public:
    explicit HistoryIndex(const Allocator &alloc) : _entries(alloc) {}
    HistoryIndex(const HistoryIndex & /*rhs*/, const Allocator &alloc) : _entries(alloc) {}
    HistoryIndex(HistoryIndex && /*rhs*/, const Allocator &alloc) : _entries(alloc) {}

    // Null when the index is void for `map` or holds nothing for `id`.
    AccessHistory *get(const void *map, uint32_t id) const {
        return map == _map && id < _entries.size() ? _entries[id] : nullptr;
    }
    bool validFor(const void *map) const { return map == _map; }
    // Starts over for `map` with room for `count` IDs.
    void reset(const void *map, uint32_t count) {
        _map = map;
        _entries.assign(count, nullptr);
    }
    void set(uint32_t id, AccessHistory *history) {
        if (id >= _entries.size()) _entries.resize(id + 1, nullptr);
        _entries[id] = history;
    }

private:
    const void *_map{nullptr};
    PmrVector<AccessHistory *> _entries;
};

struct ResourceAccessGraph {
    struct Vertex {
        OX_RENDER_RECORD(Vertex, outEdges, inEdges);
        explicit Vertex(const allocator_type &alloc) : outEdges(alloc), inEdges(alloc) {}
        PmrVector<uint32_t> outEdges; // u→v: v depends on u
        PmrVector<uint32_t> inEdges;
    };
    using History = AccessHistory;

    OX_RENDER_RECORD(ResourceAccessGraph, vertices, vertexPass, accessNodes, passInfos, barrierNodes, vertexOfPass, accessedNames,
                     accessedResources, nameToResource, presentVertex, leafCandidates, removedPasses, executionOrder, accessHistory,
                     subresourceUses, moveSources, moveTargets, resourceOfName, historyIndex);
    explicit ResourceAccessGraph(const allocator_type &alloc)
    : vertices(alloc), vertexPass(alloc), accessNodes(alloc), passInfos(alloc), barrierNodes(alloc), vertexOfPass(alloc), accessedNames(alloc),
      accessedResources(alloc), nameToResource(alloc), leafCandidates(alloc), removedPasses(alloc), executionOrder(alloc), accessHistory(alloc),
      subresourceUses(alloc), moveSources(alloc), moveTargets(alloc), resourceOfName(alloc), historyIndex(alloc) {}

    uint32_t numVertices() const { return static_cast<uint32_t>(vertices.size()); }
    void reserve(uint32_t n);

    PmrVector<Vertex> vertices;
    PmrVector<uint32_t> vertexPass; // render-graph pass of each vertex
    PmrVector<ResourceAccessNode> accessNodes;
    PmrVector<FGRenderPassInfo> passInfos;
    PmrVector<BarrierNode> barrierNodes;
    PmrUnorderedMap<uint32_t, uint32_t> vertexOfPass;
    PmrVector<PmrString> accessedNames; // in order of first access
    // By resource-graph ID, whether its name is in accessedNames: names and IDs correspond one to
    // one, and this answers without comparing names.
    PmrVector<bool> accessedResources;
    StringIDMap nameToResource;
    uint32_t presentVertex{NULL_VERTEX};
    PmrFlatMap<uint32_t, LeafFlags> leafCandidates;
    PmrFlatSet<uint32_t> removedPasses;
    PmrVector<uint32_t> executionOrder;
    // Every access of every resource this frame; vertex 0 holds the state it entered the frame in.
    PmrMap<PmrString, History> accessHistory;
    PmrFlatMap<PmrString, RangeSources> subresourceUses; // per move target
    PmrFlatMap<PmrString, AccessStatus> moveSources; // last access and range within the move's target
    PmrFlatMap<PmrString, ResourceNode> moveTargets;
    // nameToResource by the resource-graph vertex of the name; NULL_VERTEX for a name it lacks.
    PmrVector<uint32_t> resourceOfName;
    HistoryIndex historyIndex;
};

struct RelationGraph {
    using Vertex = ResourceAccessGraph::Vertex;

    OX_RENDER_RECORD(RelationGraph, vertices, accessVertex, relationOfAccess);
    explicit RelationGraph(const allocator_type &alloc) : vertices(alloc), accessVertex(alloc), relationOfAccess(alloc) {}

    void reserve(uint32_t n) {
        vertices.reserve(n);
        accessVertex.reserve(n);
        relationOfAccess.reserve(n);
    }

    PmrVector<Vertex> vertices;
    PmrVector<uint32_t> accessVertex;
    PmrUnorderedMap<uint32_t, uint32_t> relationOfAccess;
};

struct Graphs {
    const RenderGraph &renderGraph;
    const LayoutGraphData &layoutGraph;
    ResourceGraph &resourceGraph;
    ResourceAccessGraph &accessGraph;
    RelationGraph &relationGraph;
    // Descriptions of earlier frames, emptied but keeping their storage; null: none kept.
    std::vector<gfx::RenderPassInfo> *spareRenderPassInfos{nullptr};
};

} // namespace ox::render
