#pragma once

// One frame's render graph: a structure of arrays indexed by vertex ID, one payload array per
// vertex kind, and the ownership tree of passes, subpasses, queues and their contents.

#include <string_view>
#include <type_traits>

#include "renderer/pipeline/render-graph/records/GraphHandle.h"
#include "renderer/pipeline/render-graph/records/RenderData.h"
#include "renderer/pipeline/render-graph/records/RenderGraphTypes.h"
#include "renderer/pipeline/render-graph/records/SetupRecord.h"

namespace ox::render {

class PipelineRuntime;
struct LayoutGraphData;

// Kind (numbered from 1 in this order), payload array, payload record.
#define OX_RENDER_GRAPH_KINDS(X)                       \
    X(RasterPass, rasterPasses, RasterPass)            \
    X(RasterSubpass, rasterSubpasses, RasterSubpass)   \
    X(ComputeSubpass, computeSubpasses, ComputeSubpass) \
    X(ComputePass, computePasses, ComputePass)         \
    X(ResolvePass, resolvePasses, ResolvePass)         \
    X(CopyPass, copyPasses, CopyPass)                  \
    X(MovePass, movePasses, MovePass)                  \
    X(RaytracePass, raytracePasses, RaytracePass)      \
    X(Queue, renderQueues, RenderQueue)                \
    X(Scene, scenes, SceneData)                        \
    X(Blit, blits, Blit)                               \
    X(Dispatch, dispatches, Dispatch)                  \
    X(Clear, clearViews, ClearViewList)                \
    X(Viewport, viewports, gfx::Viewport)

#define OX_RENDER_GRAPH_TAG(Name, member, Type) OX_RENDER_KIND_TAG(Name)
OX_RENDER_GRAPH_KINDS(OX_RENDER_GRAPH_TAG)
#undef OX_RENDER_GRAPH_TAG

using RenderGraphHandle =
    GraphHandle<RasterPassTag, RasterSubpassTag, ComputeSubpassTag, ComputePassTag, ResolvePassTag, CopyPassTag,
                MovePassTag, RaytracePassTag, QueueTag, SceneTag, BlitTag, DispatchTag, ClearTag, ViewportTag>;

struct RenderGraphStorage {
    using allocator_type = Allocator;

    struct Object {
        OX_RENDER_RECORD(Object, children, parents);
        bool operator==(const Object &) const = default;
        explicit Object(const allocator_type &alloc) : children(alloc), parents(alloc) {}
        PmrVector<uint32_t> children;
        PmrVector<uint32_t> parents;
    };
    using Vertex = GraphVertex<RenderGraphHandle>;

    explicit RenderGraphStorage(const allocator_type &alloc);
    RenderGraphStorage(RenderGraphStorage &&) noexcept = default;
    RenderGraphStorage &operator=(RenderGraphStorage &&) = default;

    PmrVector<Object> objects;
    PmrVector<Vertex> vertices;
    PmrVector<PmrString> names;
    PmrVector<PmrString> layoutNodes;
    // The layout vertex each vertex's builder resolves names under, where its maker noted it
    // (else none): a repeated call's builder takes it without a look-up.
    PmrVector<uint32_t> builderLayouts;
    PmrVector<RenderData> data;
    PmrBitVector valid;
#define OX_RENDER_GRAPH_ARRAY(Name, member, Type) PmrVector<Type> member;
    OX_RENDER_GRAPH_KINDS(OX_RENDER_GRAPH_ARRAY)
#undef OX_RENDER_GRAPH_ARRAY
    PmrUnorderedMap<PmrString, uint32_t, PmrStringHash, PmrStringEqual> index;
    PmrVector<uint32_t> sortedVertices;
    RenderData globalRenderData;
    // The vertex of each scene and of each blit, in the order added (so by vertex ID): what a
    // frame reads of them it finds here, without walking every vertex of the graph.
    PmrVector<uint32_t> sceneVertices;
    PmrVector<uint32_t> blitVertices;
    // A member added here is emptied by RenderGraph::restart too.
};

class RenderGraph : public RenderGraphStorage {
public:
    explicit RenderGraph(const allocator_type &alloc)
    : RenderGraphStorage(alloc), _spareObjects(alloc), _setupSerial(nextSetupSerial()) {}
    RenderGraph(RenderGraph &&) noexcept = default;
    // Replacing the contents (the pipeline's setup does so each frame) starts a new generation,
    // which tells builders of earlier frames that their vertex IDs are stale.
    RenderGraph &operator=(RenderGraph &&rhs) {
        RenderGraphStorage::operator=(std::move(rhs));
        _spareObjects.clear();
        _setup = std::move(rhs._setup);
        _replay = rhs._replay;
        _replayPipeline = rhs._replayPipeline;
        _replayLayout = rhs._replayLayout;
        _keepable = rhs._keepable;
        _kept = rhs._kept;
        _claimed = rhs._claimed;
        _setupSerial = nextSetupSerial();
        ++_generation;
        return *this;
    }

    uint32_t numVertices() const { return static_cast<uint32_t>(vertices.size()); }
    uint64_t generation() const { return _generation; }
    // Names the set-up the graph is in: no other set-up of any graph has the same.
    uint64_t setupSerial() const { return _setupSerial; }
    // Moves on with every call that may change the graph (inserting a vertex, any builder call),
    // so a reader that saw the same generation and revision sees the same graph.
    uint64_t revision() const { return _revision; }
    // Called before a change. A change not made by a call that says what it does leaves the
    // set-up untold (and a graph kept from the last set-up is first made this set-up's).
    void touch() {
        ++_revision;
        if (!_setup.telling()) {
            if (_kept) makeOwn(_setup.cursor());
            _setup.markUntold();
        }
    }

    // ---- set-ups kept from the last one ----
    // A set-up whose calls repeat the last one's finds its graph as the last set-up left it: each
    // repeated call takes the vertex it made last time (claimVertex) with its values emptied, and
    // writes nothing else. At the first call that differs, at a change told by no call, or at the
    // end of a set-up that repeated only part of the last one, the graph is made again from the
    // calls this set-up repeated (makeOwn), so it always ends as this set-up's calls make it.
    using Replay = void (*)(RenderGraph &, PipelineRuntime *, const LayoutGraphData *, std::span<const uint8_t>);
    // How the set-up's calls are made again: the pass calls give it, and the set-up is kept only
    // when all of them gave the same.
    void keepReplay(Replay replay, PipelineRuntime *pipeline, const LayoutGraphData *layout);
    // The set-up made a call a kept graph cannot repeat: the next set-up starts empty.
    void cannotKeep() { _keepable = false; }
    bool kept() const { return _kept; }
    // The next vertex the last set-up's calls made, for the repeated call that made it. Its values
    // are emptied, but for its uniforms when `uniformsRewritten` (the call replaces them all,
    // in place).
    uint32_t claimVertex(bool uniformsRewritten = false);
    // Makes the graph that of this set-up's calls so far, which repeated the last set-up's first
    // `repeated` bytes; nothing when the graph is not kept.
    void makeOwn(size_t repeated);
    // The set-up is over: a graph kept for a set-up that repeated only part of the last one is
    // made this set-up's. Before the graph is read other than through builders.
    void finishSetup();
    // What this set-up's calls did, compared with the last set-up's as they came.
    const SetupRecord &setupRecord() const { return _setup; }
    SetupRecord &setupRecord() { return _setup; }
    // Room for n vertices in the per-vertex arrays; the payload arrays are not reserved.
    void reserve(uint32_t n);
    // Starts the next setup (a new generation): the graph is emptied as a new graph would be,
    // except that its arrays keep their room, where a new graph moved in would start with none: a
    // graph set up as the last one then takes its vertices without allocating. When the last
    // set-up can be kept (below), its graph stays instead, for this set-up to repeat.
    void restart();
    // The top-level pass above a vertex (a pass gives itself); the null vertex gives itself.
    uint32_t getPassID(uint32_t vertexID) const;
    // Appends the next vertex's ownership record, empty, in the room the vertex of that ID had in
    // the graph before restart when there was one.
    void addObject();

private:
    uint64_t _generation{0};
    uint64_t _revision{0};
    // The ownership records of the graph before restart: a graph set up as the last one fills
    // its child and parent lists without allocating.
    PmrVector<Object> _spareObjects;
    SetupRecord _setup;
    Replay _replay{nullptr};
    PipelineRuntime *_replayPipeline{nullptr};
    const LayoutGraphData *_replayLayout{nullptr};
    bool _keepable{true};
    bool _kept{false};
    uint32_t _claimed{0};
    uint64_t _setupSerial;

    static uint64_t nextSetupSerial();
    void clearContents();
};

// A builder call that says what it does, for as long as it lives: the kind and arguments given
// to its constructor go into the graph's set-up record (those of the outermost call alone), and the
// call's changes to the graph are theirs; made with the graph alone, a call that sets values only.
// Made only for a call that acts on this set-up's graph (null: none).
class ToldCall {
public:
    explicit ToldCall(RenderGraph *g) : _graph(g), _record(g ? &g->setupRecord() : nullptr) {
        if (_record) _record->enter();
    }
    template <class... Args>
    ToldCall(RenderGraph *g, SetupCall call, const Args &...args) : ToldCall(g) {
        _says = _record && _record->outermost();
        if (!_says) return;
        const size_t repeated = _record->cursor();
        _record->put(call);
        (_record->put(args), ...);
        if (!canKeep(call)) _graph->cannotKeep();
        if (!_graph->kept()) return;
        if (_record->matching() && canKeep(call)) {
            _repeated = true;
        } else {
            _graph->makeOwn(repeated);
        }
    }
    // The call repeats the last set-up's at this place on the graph kept from it: what it did
    // then is there, and it writes only its values.
    bool repeated() const { return _repeated; }
    ~ToldCall() {
        if (_record) _record->leave();
    }
    ToldCall(const ToldCall &) = delete;
    ToldCall &operator=(const ToldCall &) = delete;

    // More of the call's arguments (a list's items after its size).
    template <class T>
    void put(const T &argument) {
        if (_says) _record->put(argument);
    }

private:
    RenderGraph *_graph;
    SetupRecord *_record;
    bool _says{false};
    bool _repeated{false};
};

#define OX_RENDER_GRAPH_PAYLOADS(Name, member, Type)                                                     \
    inline PmrVector<Type> &payloads(Name##Tag /*kind*/, RenderGraph &g) { return g.member; }            \
    inline const PmrVector<Type> &payloads(Name##Tag /*kind*/, const RenderGraph &g) { return g.member; }
OX_RENDER_GRAPH_KINDS(OX_RENDER_GRAPH_PAYLOADS)
#undef OX_RENDER_GRAPH_PAYLOADS

// Inserts a vertex of the tag's kind, its payload moved in or built in place from the arguments
// with the graph's allocator, under the parent (the null vertex for none). Names need not be unique.
template <class Tag, class... Args>
uint32_t addVertex(Tag kind, std::string_view name, std::string_view layoutName, RenderGraph &g, uint32_t parent,
                   Args &&...payload) {
    g.touch();
    const auto v = static_cast<uint32_t>(g.vertices.size());
    g.addObject();
    g.vertices.emplace_back();
    g.names.emplace_back(name.data(), name.size());
    g.layoutNodes.emplace_back(layoutName.data(), layoutName.size());
    g.builderLayouts.push_back(NULL_VERTEX);
    g.data.emplace_back();
    g.valid.push_back(false);
    auto &array = payloads(kind, g);
    g.vertices.back().handle = Tag{static_cast<uint32_t>(array.size())};
    array.emplace_back(std::forward<Args>(payload)...);
    if constexpr (std::is_same_v<Tag, SceneTag>) g.sceneVertices.push_back(v);
    if constexpr (std::is_same_v<Tag, BlitTag>) g.blitVertices.push_back(v);
    if (parent != NULL_VERTEX) {
        g.objects[parent].children.push_back(v);
        g.objects[v].parents.push_back(parent);
    }
    return v;
}

// The vertex's parent in the ownership tree, or the null vertex.
uint32_t parent(uint32_t v, const RenderGraph &g);

} // namespace ox::render
