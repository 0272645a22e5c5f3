#include "renderer/pipeline/render-graph/analysis/AccessGraphBuild.h"

#include <algorithm>

#include "renderer/pipeline/render-graph/analysis/AccessFunctions.h"
#include "renderer/pipeline/render-graph/records/CheckedLookup.h"
#include "renderer/pipeline/render-graph/analysis/MovePass.h"
#include "renderer/pipeline/render-graph/analysis/RenderPassDescription.h"
#include "renderer/pipeline/render-graph/analysis/SubresourceAnalysis.h"
#include "renderer/pipeline/render-graph/records/SubresourceNames.h"

namespace ox::render {

namespace {

constexpr auto TRANSFER_READ = static_cast<gfx::AccessFlagBit>(0x10000);
constexpr auto TRANSFER_WRITE = static_cast<gfx::AccessFlagBit>(0x1000000);

// Most passes have a few edges each way: their first edge takes room for several rather than
// growing the list one by one.
constexpr size_t FIRST_EDGES = 4;
void pushEdge(PmrVector<uint32_t> &edges, uint32_t vertex) {
    if (edges.empty()) edges.reserve(FIRST_EDGES);
    edges.push_back(vertex);
}

bool dependsOnEarlierPass(const std::pair<uint32_t, gfx::AccessFlagBit> &result) { return result.first != 0; }

void recordCopyAccess(Graphs &graphs, uint32_t vertex, const PmrString &name, uint32_t firstSlice, uint32_t mipLevel,
                      uint32_t planeSlice, uint32_t numSlices, uint32_t levelCount, bool isSource) {
    auto &g = graphs.resourceGraph;
    const auto id = checkedAt(g.valueIndex, view(name));
    const auto &desc = g.descs[id];
    gfx::ResourceRange range{desc.width, desc.height, desc.depthOrArraySize, firstSlice, numSlices, mipLevel,
                             levelCount, planeSlice, 0};
    if (const auto *tag = boost::variant2::get_if<SubresourceViewTag>(&g.vertices[id].handle)) {
        range.planeCount = g.subresourceViews[tag->index].numPlanes;
    }
    const auto type = isSource ? AccessType::READ : AccessType::WRITE;
    const auto mask = isSource ? TRANSFER_READ : TRANSFER_WRITE;
    recordView(graphs, vertex, {name, id, type, gfx::ShaderStageFlagBit::NONE, mask, range});
}

void startComputeLike(Graphs &graphs, uint32_t passID, const ComputeViewMap &views) {
    const auto vertex = addPassVertex(graphs, passID);
    checkComputeViews(graphs, passID, vertex, graphs.accessGraph.accessNodes[vertex], views);
}

void enter(Graphs &graphs, uint32_t v) {
    const auto &rg = graphs.renderGraph;
    const auto &handle = rg.vertices[v].handle;
    boost::variant2::visit(
        [&](const auto &tag) {
            using Tag = std::decay_t<decltype(tag)>;
            if constexpr (std::is_same_v<Tag, RasterPassTag>) {
                startRenderPass(graphs, v, rg.rasterPasses[tag.index]);
            } else if constexpr (std::is_same_v<Tag, RasterSubpassTag>) {
                startRenderSubpass(graphs, v, rg.rasterSubpasses[tag.index]);
            } else if constexpr (std::is_same_v<Tag, ComputeSubpassTag>) {
                startComputeSubpass(graphs, v, rg.computeSubpasses[tag.index]);
            } else if constexpr (std::is_same_v<Tag, ComputePassTag>) {
                startComputeLike(graphs, v, rg.computePasses[tag.index].computeViews);
            } else if constexpr (std::is_same_v<Tag, RaytracePassTag>) {
                startComputeLike(graphs, v, rg.raytracePasses[tag.index].computeViews);
            } else if constexpr (std::is_same_v<Tag, CopyPassTag>) {
                startCopyPass(graphs, v, rg.copyPasses[tag.index]);
            } else if constexpr (std::is_same_v<Tag, MovePassTag>) {
                startMovePass(graphs, v, rg.movePasses[tag.index]);
            }
        },
        handle);
}

enum class Mark : uint8_t { UNVISITED, IN_PROGRESS, DONE };

// Depth-first over the ownership tree: a vertex is entered on first reach, its unvisited
// children are descended into in order. The start vertex is entered whatever its mark.
void walk(Graphs &graphs, uint32_t start, PmrVector<Mark> &marks, PmrVector<std::pair<uint32_t, uint32_t>> &stack) {
    const auto &objects = graphs.renderGraph.objects;
    marks[start] = Mark::IN_PROGRESS;
    enter(graphs, start);
    stack.clear();
    stack.emplace_back(start, 0);
    while (!stack.empty()) {
        auto &[v, next] = stack.back();
        const auto &children = objects[v].children;
        if (next == children.size()) {
            marks[v] = Mark::DONE;
            if (const auto *tag = boost::variant2::get_if<RasterPassTag>(&graphs.renderGraph.vertices[v].handle)) {
                endRenderPass(graphs, v, graphs.renderGraph.rasterPasses[tag->index]);
            }
            stack.pop_back();
            continue;
        }
        const auto child = children[next++];
        if (child < marks.size() && marks[child] == Mark::UNVISITED) {
            marks[child] = Mark::IN_PROGRESS;
            enter(graphs, child);
            stack.emplace_back(child, 0);
        }
    }
}

} // namespace

void startCopyPass(Graphs &graphs, uint32_t passID, const CopyPass &pass) {
    const auto vertex = addPassVertex(graphs, passID);
    for (const auto &pair : pass.copyPairs) {
        recordCopyAccess(graphs, vertex, pair.source, pair.sourceFirstSlice, pair.sourceMostDetailedMip,
                         pair.sourcePlaneSlice, pair.numSlices, pair.mipLevels, true);
        recordCopyAccess(graphs, vertex, pair.target, pair.targetFirstSlice, pair.targetMostDetailedMip,
                         pair.targetPlaneSlice, pair.numSlices, pair.mipLevels, false);
    }
    for (const auto &pair : pass.uploadPairs) {
        recordCopyAccess(graphs, vertex, pair.target, pair.targetFirstSlice, pair.targetMostDetailedMip,
                         pair.targetPlaneSlice, pair.numSlices, pair.mipLevels, false);
    }
}

// Access vertex n and relation vertex n always denote the same pass.
uint32_t addPassVertex(Graphs &graphs, uint32_t passID) {
    const auto vertex = addAccessVertex(passID, graphs.accessGraph);
    auto &relations = graphs.relationGraph;
    relations.vertices.emplace_back();
    relations.accessVertex.push_back(vertex);
    relations.relationOfAccess.emplace(vertex, static_cast<uint32_t>(relations.vertices.size() - 1));
    return vertex;
}

// Records one view in the pass's node and history and links the pass to what it depends on.
// Returns the dependency result.
std::pair<uint32_t, gfx::AccessFlagBit> recordView(Graphs &graphs, uint32_t vertex, const ViewStatus &status) {
    auto &ag = graphs.accessGraph;
    addAccessStatus(ag, graphs.resourceGraph, ag.accessNodes[vertex], status);
    const auto result = dependencyCheck(ag, vertex, graphs.resourceGraph, status);
    addEdgeOnce(result.first, vertex, ag.vertices);
    addEdgeOnce(result.first, vertex, graphs.relationGraph.vertices);
    return result;
}

void addNameOnce(std::string_view name, uint32_t resourceID, ResourceAccessGraph &ag) {
    mapName(ag, name, resourceID, resourceID, false);
}

uint32_t addAccessVertex(uint32_t passID, ResourceAccessGraph &ag) {
    const auto vertex = ag.numVertices();
    ag.vertices.emplace_back();
    ag.vertexPass.push_back(passID);
    ag.accessNodes.emplace_back();
    ag.passInfos.emplace_back();
    ag.barrierNodes.emplace_back();
    ag.vertexOfPass.emplace(passID, vertex); // a repeated pass keeps its first vertex
    return vertex;
}

bool addEdgeOnce(uint32_t from, uint32_t to, PmrVector<ResourceAccessGraph::Vertex> &vertices) {
    auto &out = vertices[from].outEdges;
    if (std::find(out.begin(), out.end(), to) != out.end()) return false;
    pushEdge(out, to);
    pushEdge(vertices[to].inEdges, from);
    return true;
}

bool checkComputeViews(Graphs &graphs, uint32_t passID, uint32_t vertex, ResourceAccessNode &node,
                       const ComputeViewMap &computeViews) {
    auto &g = graphs.resourceGraph;
    auto &ag = graphs.accessGraph;
    bool lastDependent = false;
    node.statusByName.reserve(node.statusByName.size() + computeViews.size());
    for (const auto &[name, views] : computeViews) {
        const auto id = checkedAt(g.valueIndex, view(name));
        const auto &desc = g.descs[id];
        auto stages = gfx::ShaderStageFlagBit::NONE;
        for (const auto &v : views) {
            stages |= getVisibility(graphs.renderGraph, graphs.layoutGraph, passID, view(v.name)) | v.shaderStageFlags;
        }
        for (const auto &v : views) {
            const auto mask = desc.dimension == ResourceDimension::BUFFER
                                  ? getBufferStatus(id, v.accessType, stages, g).second
                                  : getTextureStatus(id, v.accessType, stages, g, false).second;
            auto range = getResourceRange(id, g);
            range.firstSlice = v.plane;
            range.numSlices = 1;
            lastDependent = dependsOnEarlierPass(recordView(graphs, vertex, {name, id, v.accessType, stages, mask, range}));
            if (!g.vertices[id].outEdges.empty() && v.plane != NULL_VERTEX) {
                const auto planeName = getSubresNameByPlane(view(name), v.plane, g, ag.accessedNames.get_allocator().resource());
                addNameOnce(view(planeName), checkedAt(g.valueIndex, view(planeName)), ag);
            }
        }
    }
    return lastDependent;
}

void buildAccessGraph(Graphs &graphs) {
    const auto &rg = graphs.renderGraph;
    auto &ag = graphs.accessGraph;
    const auto passCount = static_cast<uint32_t>(rg.rasterPasses.size() + rg.computePasses.size() +
                                                 rg.copyPasses.size() + rg.raytracePasses.size());
    // Every pass, subpass and move gets a vertex, and so do the head and the present.
    const auto vertexCount = static_cast<uint32_t>(passCount + rg.rasterSubpasses.size() +
                                                   rg.computeSubpasses.size() + rg.movePasses.size() + 2);
    ag.reserve(vertexCount);
    graphs.relationGraph.reserve(vertexCount);
    ag.accessedNames.reserve(128);
    ag.accessedResources.assign(graphs.resourceGraph.numVertices(), false);
    ag.resourceOfName.assign(graphs.resourceGraph.numVertices(), NULL_VERTEX);
    ag.historyIndex.reset(&ag.accessHistory, graphs.resourceGraph.numVertices());
    ag.nameToResource.reserve(128);
    ag.executionOrder.clear();
    ag.executionOrder.reserve(passCount + 2);
    ag.leafCandidates.clear();
    ag.removedPasses.clear();
    for (uint32_t v = 1; v <= passCount; ++v) ag.leafCandidates.emplace(v, LeafFlags{});

    addPassVertex(graphs, HEAD_PASS_ID);

    const Allocator alloc = ag.accessedNames.get_allocator();
    PmrVector<Mark> marks(rg.numVertices(), Mark::UNVISITED, alloc);
    PmrVector<std::pair<uint32_t, uint32_t>> stack(alloc);
    for (const auto v : rg.sortedVertices) {
        if (v >= rg.numVertices()) continue;
        const auto &handle = rg.vertices[v].handle;
        if (boost::variant2::holds_alternative<RasterSubpassTag>(handle) ||
            boost::variant2::holds_alternative<ComputeSubpassTag>(handle)) {
            continue; // reached through their pass
        }
        walk(graphs, v, marks, stack);
    }

    subresourceAnalysis(ag, graphs.resourceGraph);

    if (ag.presentVertex == NULL_VERTEX) {
        ag.presentVertex = addPassVertex(graphs, PRESENT_PASS_ID);
        ag.leafCandidates.insert_or_assign(ag.presentVertex, LeafFlags{true, false});
    }
    // Passes whose writes outlive the frame and that no later pass consumes stay alive through
    // the present vertex.
    for (const auto &[v, flags] : ag.leafCandidates) {
        if (v == ag.presentVertex || !flags.external || flags.cullable || v >= ag.numVertices()) continue;
        ag.vertices[v].outEdges.push_back(ag.presentVertex);
        ag.vertices[ag.presentVertex].inEdges.push_back(v);
    }
    for (const auto v : graphs.relationGraph.accessVertex) ag.executionOrder.push_back(v);
}

} // namespace ox::render
