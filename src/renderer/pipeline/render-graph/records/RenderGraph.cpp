#include "renderer/pipeline/render-graph/records/RenderGraph.h"

#include <boost/container_hash/hash.hpp>

#include <atomic>

namespace ox::render {

namespace {

void hashView(size_t &seed, const RasterView &v) {
    boost::hash_combine(seed, hashAll(view(v.slotName), view(v.stencilSlotName), v.accessType, v.attachmentType,
                                      v.loadOp, v.storeOp, v.clearFlags, v.slotID, v.shaderStageFlags));
}

// The clear colour is left out: it is handed to the gfx pass at begin time, not baked into it.
bool sameView(const RasterView &a, const RasterView &b) {
    return a.slotName == b.slotName && a.stencilSlotName == b.stencilSlotName && a.accessType == b.accessType &&
           a.attachmentType == b.attachmentType && a.loadOp == b.loadOp && a.storeOp == b.storeOp &&
           a.clearFlags == b.clearFlags && a.slotID == b.slotID && a.shaderStageFlags == b.shaderStageFlags;
}

void hashView(size_t &seed, const ComputeView &v) {
    boost::hash_combine(seed, hashAll(view(v.name), v.accessType, v.plane, v.clearFlags, v.clearValueType,
                                      v.shaderStageFlags));
}

bool sameView(const ComputeView &a, const ComputeView &b) {
    return a.name == b.name && a.accessType == b.accessType && a.plane == b.plane && a.clearFlags == b.clearFlags &&
           a.clearValueType == b.clearValueType && a.shaderStageFlags == b.shaderStageFlags;
}

void hashView(size_t &seed, const PmrVector<ComputeView> &views) {
    for (const auto &v : views) hashView(seed, v);
}

bool sameView(const PmrVector<ComputeView> &a, const PmrVector<ComputeView> &b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const ComputeView &x, const ComputeView &y) { return sameView(x, y); });
}

void hashView(size_t &seed, gfx::ShaderStageFlagBit stages) { boost::hash_combine(seed, stages); }
bool sameView(gfx::ShaderStageFlagBit a, gfx::ShaderStageFlagBit b) { return a == b; }

void hashView(size_t &seed, const ResolvePair &p) {
    boost::hash_combine(seed, hashAll(view(p.source), view(p.target), p.resolveFlags, p.mode, p.mode1));
}
bool sameView(const ResolvePair &a, const ResolvePair &b) {
    return a.source == b.source && a.target == b.target && a.resolveFlags == b.resolveFlags && a.mode == b.mode &&
           a.mode1 == b.mode1;
}

template <class Map>
void hashMap(size_t &seed, const Map &map) {
    boost::hash_combine(seed, map.size());
    for (const auto &[name, value] : map) {
        boost::hash_combine(seed, view(name));
        hashView(seed, value);
    }
}

template <class Map>
bool sameMap(const Map &a, const Map &b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto &x, const auto &y) {
        return x.first == y.first && sameView(x.second, y.second);
    });
}

void hashSubpasses(size_t &seed, const SubpassGraph &g) {
    boost::hash_combine(seed, g.subpasses.size());
    for (size_t i = 0; i < g.subpasses.size(); ++i) {
        boost::hash_combine(seed, view(g.names[i]));
        hashMap(seed, g.subpasses[i].rasterViews);
        hashMap(seed, g.subpasses[i].computeViews);
        for (const auto &p : g.subpasses[i].resolvePairs) hashView(seed, p);
    }
}

bool sameSubpasses(const SubpassGraph &a, const SubpassGraph &b) {
    if (a.subpasses.size() != b.subpasses.size() || a.names != b.names) return false;
    for (size_t i = 0; i < a.vertices.size(); ++i) {
        if (a.vertices[i].outEdges != b.vertices[i].outEdges || a.vertices[i].inEdges != b.vertices[i].inEdges) {
            return false;
        }
    }
    for (size_t i = 0; i < a.subpasses.size(); ++i) {
        const Subpass &x = a.subpasses[i];
        const Subpass &y = b.subpasses[i];
        if (!sameMap(x.rasterViews, y.rasterViews) || !sameMap(x.computeViews, y.computeViews) ||
            !std::equal(x.resolvePairs.begin(), x.resolvePairs.end(), y.resolvePairs.begin(), y.resolvePairs.end(),
                        [](const ResolvePair &p, const ResolvePair &q) { return sameView(p, q); })) {
            return false;
        }
    }
    return true;
}

} // namespace

void SubpassGraph::reserve(uint32_t count) {
    vertices.reserve(count);
    names.reserve(count);
    subpasses.reserve(count);
}

uint32_t addVertex(std::string_view name, SubpassGraph &graph) {
    const auto v = static_cast<uint32_t>(graph.vertices.size());
    graph.vertices.emplace_back();
    graph.names.emplace_back(name.data(), name.size());
    graph.subpasses.emplace_back();
    return v;
}

size_t RasterPassKeyHash::operator()(const RasterPass &pass) const noexcept {
    size_t seed = hashAll(pass.width, pass.height, pass.count, pass.quality);
    hashMap(seed, pass.rasterViews);
    hashMap(seed, pass.computeViews);
    hashMap(seed, pass.textures);
    hashSubpasses(seed, pass.subpassGraph);
    return seed;
}

bool RasterPassKeyEqual::operator()(const RasterPass &a, const RasterPass &b) const noexcept {
    return a.width == b.width && a.height == b.height && a.count == b.count && a.quality == b.quality &&
           sameMap(a.rasterViews, b.rasterViews) && sameMap(a.computeViews, b.computeViews) &&
           sameMap(a.textures, b.textures) && sameSubpasses(a.subpassGraph, b.subpassGraph);
}

#define OX_RENDER_GRAPH_ARRAY_INIT(Name, member, Type) , member(alloc)
RenderGraphStorage::RenderGraphStorage(const allocator_type &alloc)
: objects(alloc),
  vertices(alloc),
  names(alloc),
  layoutNodes(alloc),
  builderLayouts(alloc),
  data(alloc),
  valid(alloc) OX_RENDER_GRAPH_KINDS(OX_RENDER_GRAPH_ARRAY_INIT),
  index(alloc),
  sortedVertices(alloc),
  globalRenderData(alloc),
  sceneVertices(alloc),
  blitVertices(alloc) {}
#undef OX_RENDER_GRAPH_ARRAY_INIT

void RenderGraph::reserve(uint32_t n) {
    objects.reserve(n);
    vertices.reserve(n);
    names.reserve(n);
    layoutNodes.reserve(n);
    builderLayouts.reserve(n);
    data.reserve(n);
    valid.reserve(n);
}

void RenderGraph::restart() {
    const bool keepable = _setup.told() && _keepable && _replay;
    // A graph that is not kept is emptied below: a kept one it holds is not made again first.
    if (keepable) {
        finishSetup();
    } else {
        _kept = false;
    }
    const bool keep = keepable && !vertices.empty();
    _setup.restart();
    ++_generation;
    _setupSerial = nextSetupSerial();
    _keepable = true;
    _claimed = 0;
    _kept = keep;
    if (keep) {
        globalRenderData = RenderData(Allocator(sortedVertices.get_allocator().resource()));
        return;
    }
    clearContents();
}

void RenderGraph::clearContents() {
    _spareObjects.swap(objects);
    objects.clear();
    vertices.clear();
    names.clear();
    layoutNodes.clear();
    builderLayouts.clear();
    data.clear();
    valid.clear();
#define OX_RENDER_GRAPH_CLEAR(Name, member, Type) member.clear();
    OX_RENDER_GRAPH_KINDS(OX_RENDER_GRAPH_CLEAR)
#undef OX_RENDER_GRAPH_CLEAR
    index.clear();
    sortedVertices.clear();
    globalRenderData = RenderData(Allocator(sortedVertices.get_allocator().resource()));
    sceneVertices.clear();
    blitVertices.clear();
}

void RenderGraph::keepReplay(Replay replay, PipelineRuntime *pipeline, const LayoutGraphData *layout) {
    if (_replay && (_replay != replay || _replayPipeline != pipeline || _replayLayout != layout)) _keepable = false;
    _replay = replay;
    _replayPipeline = pipeline;
    _replayLayout = layout;
}

uint64_t RenderGraph::nextSetupSerial() {
    static std::atomic<uint64_t> last{0};
    return ++last;
}

uint32_t RenderGraph::claimVertex(bool uniformsRewritten) {
    const uint32_t v = _claimed++;
    RenderData &values = data[v];
    if (!uniformsRewritten) values.constants.clear();
    values.buffers.clear();
    values.textures.clear();
    values.samplers.clear();
    values.custom.clear();
    valid[v] = false;
    return v;
}

void RenderGraph::finishSetup() {
    if (!_kept) return;
    if (_setup.repeatedAll() && _claimed == numVertices()) {
        _kept = false; // the last set-up's graph is this one's
        return;
    }
    makeOwn(_setup.cursor());
}

void RenderGraph::makeOwn(size_t repeated) {
    if (!_kept) return;
    _kept = false;
    // The last set-up's records stay until the calls are made again: they hold what the calls name.
    RenderGraphStorage last(std::move(static_cast<RenderGraphStorage &>(*this)));
    static_cast<RenderGraphStorage &>(*this) = RenderGraphStorage(last.names.get_allocator());
    _spareObjects.clear();
    const uint32_t claimed = _claimed;
    _claimed = 0;
    _setup.enter(); // the calls made again tell nothing
    _replay(*this, _replayPipeline, _replayLayout, _setup.lastBytes(repeated));
    _setup.leave();
    // The vertices this set-up repeated have its own values.
    const size_t own = std::min<size_t>({claimed, data.size(), last.data.size()});
    for (size_t v = 0; v != own; ++v) data[v] = std::move(last.data[v]);
    globalRenderData = std::move(last.globalRenderData);
}

void RenderGraph::addObject() {
    const size_t v = objects.size();
    if (v >= _spareObjects.size()) {
        objects.emplace_back();
        return;
    }
    Object &spare = _spareObjects[v];
    spare.children.clear();
    spare.parents.clear();
    objects.emplace_back(std::move(spare));
}

uint32_t parent(uint32_t v, const RenderGraph &g) {
    const auto &parents = g.objects[v].parents;
    return parents.empty() ? NULL_VERTEX : parents.front();
}

uint32_t RenderGraph::getPassID(uint32_t vertexID) const {
    if (vertexID == NULL_VERTEX) return NULL_VERTEX;
    uint32_t v = vertexID;
    // Parents are added before their children, so the walk climbs to smaller IDs and ends.
    while (v < objects.size() && !objects[v].parents.empty() && objects[v].parents.front() != NULL_VERTEX &&
           objects[v].parents.front() < v) {
        v = objects[v].parents.front();
    }
    return v;
}

} // namespace ox::render
