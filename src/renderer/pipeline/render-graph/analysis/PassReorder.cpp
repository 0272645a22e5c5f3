#include "renderer/pipeline/render-graph/analysis/PassReorder.h"

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/transitive_closure.hpp>

#include <algorithm>
#include <limits>
#include <vector>

#include "base/Log.h"
#include "renderer/pipeline/render-graph/analysis/AccessFunctions.h"
#include "renderer/pipeline/render-graph/analysis/AccessGraphBuild.h"
#include "renderer/pipeline/render-graph/records/CheckedLookup.h"
#include "renderer/pipeline/render-graph/analysis/FrameGraphDispatcher.h"

namespace ox::render {

namespace {

using impl::EdgeDescriptor;
constexpr int64_t HEAVY_WRITE = std::numeric_limits<int64_t>::min();
constexpr int64_t HEAVY_READ = std::numeric_limits<int64_t>::max();

bool reaches(const RelationGraph &closure, uint32_t from, uint32_t to) {
    if (from >= closure.vertices.size()) return false;
    const auto &out = closure.vertices[from].outEdges;
    return std::find(out.begin(), out.end(), to) != out.end();
}

struct Heaviness {
    bool reads{false};
    bool writes{false};
};

// Heaviness of relation vertices, computed on first use and kept for one step.
class HeavinessCache {
public:
    HeavinessCache(const ResourceAccessGraph &graph, const ResourceGraph &resources, const RelationGraph &relations)
    : _graph(graph), _resources(resources), _relations(relations), _cache(graph.vertices.get_allocator()) {}

    Heaviness of(uint32_t relationVertex) {
        const auto it = _cache.find(relationVertex);
        if (it != _cache.end()) return it->second;
        const auto access = _relations.accessVertex[relationVertex];
        const Heaviness h{evaluateHeaviness(_graph, _resources, access, false).first,
                          evaluateHeaviness(_graph, _resources, access, true).first};
        _cache.emplace(relationVertex, h);
        return h;
    }
    // Lowest first: heavy writers, heavy readers that also write, the rest, pure heavy readers.
    uint32_t rank(uint32_t relationVertex) {
        const auto h = of(relationVertex);
        if (h.writes) return h.reads ? 1U : 0U;
        return h.reads ? 3U : 2U;
    }

private:
    const ResourceAccessGraph &_graph;
    const ResourceGraph &_resources;
    const RelationGraph &_relations;
    PmrMap<uint32_t, Heaviness> _cache;
};

RelationGraph transitiveClosure(const RelationGraph &relations, const Allocator &alloc) {
    RelationGraph closure(alloc);
    const auto n = static_cast<uint32_t>(relations.vertices.size());
    if (n == 0) return closure;
    using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS>;
    Graph g(n);
    for (uint32_t u = 0; u < n; ++u) {
        for (const auto v : relations.vertices[u].outEdges) boost::add_edge(u, v, g);
    }
    Graph tc;
    std::vector<Graph::vertex_descriptor> toClosure(n);
    boost::transitive_closure(g, tc, boost::make_iterator_property_map(toClosure.begin(), boost::get(boost::vertex_index, g)),
                              boost::get(boost::vertex_index, g));
    std::vector<uint32_t> fromClosure(boost::num_vertices(tc), NULL_VERTEX);
    for (uint32_t v = 0; v < n; ++v) fromClosure[toClosure[v]] = v;
    for (uint32_t v = 0; v < n; ++v) add_vertex(closure);
    for (const auto e : boost::make_iterator_range(boost::edges(tc))) {
        const auto a = fromClosure[boost::source(e, tc)];
        const auto b = fromClosure[boost::target(e, tc)];
        if (a != NULL_VERTEX && b != NULL_VERTEX) addRelationEdge(a, b, closure);
    }
    return closure;
}

// The fork of the branch that meets the edge S→T at T, and the other branch's fork edge. Nothing
// when the graph has no such fork (the candidate would hold no real edge).
bool searchCandidate(const RelationGraph &rel, const RelationGraph &closure, uint32_t s, uint32_t t,
                     MergeCandidate &out) {
    const auto n = static_cast<uint32_t>(rel.vertices.size());
    const Allocator alloc = rel.vertices.get_allocator();
    struct Entry {
        uint32_t vertex;
        EdgeDescriptor join;
    };
    // Expanding a vertex twice finds nothing new in an acyclic graph: each is expanded once.
    PmrVector<bool> expanded(n, false, alloc);
    PmrVector<Entry> queue(alloc);
    queue.push_back({t, {}});
    uint32_t fork = NULL_VERTEX;
    uint32_t forkNext = NULL_VERTEX;
    EdgeDescriptor join;
    for (size_t head = 0; head < queue.size() && fork == NULL_VERTEX; ++head) {
        const auto entry = queue[head];
        for (const auto y : rel.vertices[entry.vertex].inEdges) {
            if (y == s) continue;
            const auto through = entry.vertex == t ? EdgeDescriptor{y, t} : entry.join;
            if (reaches(closure, y, s)) {
                fork = y;
                forkNext = entry.vertex;
                join = through;
                break;
            }
            if (!expanded[y]) {
                expanded[y] = true;
                queue.push_back({y, through});
            }
        }
    }
    if (fork == NULL_VERTEX) return false;

    PmrVector<uint32_t> frontier(alloc);
    std::fill(expanded.begin(), expanded.end(), false);
    frontier.push_back(fork);
    for (size_t head = 0; head < frontier.size(); ++head) {
        const auto u = frontier[head];
        for (const auto w : rel.vertices[u].outEdges) {
            if (u == fork && w == forkNext) continue;
            if (reaches(closure, w, s)) {
                out = {{{u, w}, {s, t}}, {{fork, forkNext}, join}};
                return true;
            }
            if (!expanded[w]) {
                expanded[w] = true;
                frontier.push_back(w);
            }
        }
    }
    return false;
}

constexpr uint32_t WHITE = 0;
constexpr uint32_t GREY = 1; // on the current path
constexpr uint32_t BLACK = 4;

// Iterative depth-first visit of every vertex, out-edges in stored order; onEdge(from, to) sees
// each non-tree edge with its target's colour still in place and returns true to stop.
template <class OnEdge>
void depthFirst(const RelationGraph &rel, PmrVector<uint32_t> &colour, OnEdge &&onEdge) {
    PmrVector<std::pair<uint32_t, uint32_t>> stack(rel.vertices.get_allocator());
    for (uint32_t i = 0; i < rel.vertices.size(); ++i) {
        if (colour[i] != WHITE) continue;
        colour[i] = GREY;
        stack.emplace_back(i, 0);
        while (!stack.empty()) {
            const auto v = stack.back().first;
            const auto next = stack.back().second++;
            const auto &out = rel.vertices[v].outEdges;
            if (next == out.size()) {
                colour[v] = BLACK;
                stack.pop_back();
                continue;
            }
            const auto t = out[next];
            if (colour[t] == WHITE) {
                colour[t] = GREY;
                stack.emplace_back(t, 0);
            } else if (onEdge(v, t)) {
                return;
            }
        }
    }
}

// Every forward or cross edge may close a fork.
void collectCandidates(const RelationGraph &rel, const RelationGraph &closure, PmrVector<uint32_t> &colour,
                       std::vector<MergeCandidate> &candidates) {
    depthFirst(rel, colour, [&](uint32_t s, uint32_t t) {
        MergeCandidate candidate;
        if (colour[t] == BLACK && searchCandidate(rel, closure, s, t, candidate)) candidates.push_back(candidate);
        return false;
    });
}

bool hasCycle(const RelationGraph &rel) {
    PmrVector<uint32_t> colour(rel.vertices.size(), WHITE, rel.vertices.get_allocator());
    bool cycle = false;
    depthFirst(rel, colour, [&](uint32_t, uint32_t t) { return cycle = colour[t] == GREY; });
    return cycle;
}

// Follows a chain of single successors from start; fails at a pass with several.
bool branchWalk(const RelationGraph &rel, uint32_t start, uint32_t target, PmrVector<uint32_t> &path) {
    auto pending = start;
    for (size_t steps = 0; pending != NULL_VERTEX; ++steps) {
        if (steps > rel.vertices.size()) return false; // a cycle
        const auto v = pending;
        pending = NULL_VERTEX;
        path.push_back(v);
        if (v == target) return true;
        const auto &out = rel.vertices[v].outEdges;
        if (out.empty()) {
            path.pop_back();
        } else if (out.size() == 1) {
            pending = out.front();
        } else {
            return false;
        }
    }
    return true;
}

// A new order from the reduced relation graph; false (with the order untouched) on a cycle.
bool orderPasses(const ResourceAccessGraph &graph, const ResourceGraph &resources, const RelationGraph &rel,
                 PmrVector<uint32_t> &order) {
    const auto n = static_cast<uint32_t>(rel.vertices.size());
    const Allocator alloc = rel.vertices.get_allocator();
    HeavinessCache heaviness(graph, resources, rel);
    PmrVector<uint32_t> remainingIn(n, 0, alloc);
    PmrVector<bool> queued(n, false, alloc);
    for (uint32_t v = 0; v < n; ++v) remainingIn[v] = static_cast<uint32_t>(rel.vertices[v].inEdges.size());
    PmrVector<uint32_t> work(alloc);
    PmrVector<uint32_t> pending(alloc);
    PmrVector<uint32_t> result(alloc);
    result.reserve(n);
    if (n != 0) {
        work.push_back(0);
        queued[0] = true;
    }
    for (uint32_t k = 0; k < n; ++k) {
        if (work.empty()) {
            // Passes nothing leads to (the present vertex) are ready whenever the rest are placed.
            for (uint32_t v = 0; v < n; ++v) {
                if (!queued[v] && remainingIn[v] == 0) {
                    queued[v] = true;
                    work.push_back(v);
                }
            }
            OX_FAIL_IF(work.empty(), false,
                       "Render graph: the pass graph has a cycle; passes keep their declared order");
        }
        std::stable_sort(work.begin(), work.end(),
                         [&](uint32_t a, uint32_t b) { return heaviness.rank(a) > heaviness.rank(b); });
        const auto u = work.back();
        work.pop_back();
        result.push_back(rel.accessVertex[u]);
        work.insert(work.end(), pending.begin(), pending.end());
        pending.clear();
        for (const auto v : rel.vertices[u].outEdges) {
            if (remainingIn[v] == 1 && !queued[v]) {
                queued[v] = true;
                pending.push_back(v);
            }
            if (remainingIn[v] != 0) --remainingIn[v];
        }
        if (work.empty()) work.swap(pending);
    }
    order = std::move(result);
    return true;
}

void rebuildAccessEdges(ResourceAccessGraph &graph, const RelationGraph &rel) {
    for (auto &v : graph.vertices) {
        v.outEdges.clear();
        v.inEdges.clear();
    }
    for (uint32_t v = 0; v < rel.vertices.size(); ++v) {
        for (const auto u : rel.vertices[v].inEdges) {
            const auto from = rel.accessVertex[u];
            const auto to = rel.accessVertex[v];
            graph.vertices[from].outEdges.push_back(to);
            graph.vertices[to].inEdges.push_back(from);
        }
    }
}

} // namespace

uint32_t add_vertex(RelationGraph &g) { // NOLINT(readability-identifier-naming)
    thread_local uint32_t count = 0;
    const auto v = static_cast<uint32_t>(g.vertices.size());
    g.vertices.emplace_back();
    g.accessVertex.push_back(count);
    g.relationOfAccess.insert_or_assign(count, v);
    ++count;
    return v;
}

void addRelationEdge(uint32_t from, uint32_t to, RelationGraph &g) { addEdgeOnce(from, to, g.vertices); }

void removeRelationEdge(uint32_t from, uint32_t to, RelationGraph &g) {
    auto &out = g.vertices[from].outEdges;
    out.erase(std::remove(out.begin(), out.end(), to), out.end());
    auto &in = g.vertices[to].inEdges;
    in.erase(std::remove(in.begin(), in.end(), from), in.end());
}

std::pair<bool, int64_t> evaluateHeaviness(const ResourceAccessGraph &graph, const ResourceGraph &resources,
                                           uint32_t vertex, bool writes) {
    for (const auto &[name, status] : graph.accessNodes[vertex].statusByName) {
        if (isWriteAccess(status.gfxAccess) != writes) continue;
        const auto id = checkedAt(graph.nameToResource, view(name));
        if (resources.traits[id].residency == ResourceResidency::MEMORYLESS) {
            return {true, writes ? HEAVY_WRITE : HEAVY_READ};
        }
    }
    return {false, 0};
}

void evaluateAndTryMerge(const ResourceAccessGraph &graph, const ResourceGraph &resources, RelationGraph &relations,
                         const RelationGraph &closure, const PmrVector<uint32_t> &path1,
                         const PmrVector<uint32_t> &path2) {
    const auto l1 = path1.size();
    const auto l2 = path2.size();
    if (l1 < 2 || l2 < 2) return;
    // A direct fork-to-join edge is implied by the other branch.
    if (l1 == 2) {
        removeRelationEdge(path1[0], path1[1], relations);
        return;
    }
    if (l2 == 2) {
        removeRelationEdge(path2[0], path2[1], relations);
        return;
    }
    HeavinessCache heaviness(graph, resources, relations);
    const bool a2 = heaviness.of(path1[l1 - 2]).writes;
    const bool b1 = heaviness.of(path2[1]).writes;
    if (heaviness.of(path1[1]).reads || a2 || b1 || heaviness.of(path2[l2 - 2]).reads) {
        // Serialise: the whole first branch, then the second.
        const auto &first = a2 || b1 ? path2 : path1;
        const auto &second = a2 || b1 ? path1 : path2;
        removeRelationEdge(second[0], second[1], relations);
        removeRelationEdge(first[first.size() - 2], first.back(), relations);
        addRelationEdge(first[first.size() - 2], second[1], relations);
    }

    const Allocator alloc = relations.vertices.get_allocator();
    using Group = PmrVector<EdgeDescriptor>;
    PmrVector<Group> groups(alloc);
    Group current(alloc);
    auto split = [&](const PmrVector<uint32_t> &path) {
        current.clear();
        for (size_t i = 1; i < path.size(); ++i) {
            const auto a = path[i - 1];
            const auto b = path[i];
            if (!reaches(closure, b, a) && !reaches(closure, a, b)) {
                removeRelationEdge(a, b, relations);
                groups.push_back(current);
                current.clear();
            }
            current.push_back({a, b});
        }
    };
    split(path1);
    if (groups.empty()) {
        removeRelationEdge(path1[0], path1[1], relations);
        removeRelationEdge(path1[l1 - 2], path1[l1 - 1], relations);
        groups.push_back(std::move(current));
    }
    split(path2);
    if (groups.size() == 1) {
        removeRelationEdge(path2[0], path2[1], relations);
        removeRelationEdge(path2[l2 - 2], path2[l2 - 1], relations);
        groups.push_back(std::move(current));
    }

    // Interleave: each step takes the group whose next pass stalls least on the pass before
    // (a heavy read right after a heavy write stalls); ties go to the earlier group.
    auto prev = path1[0];
    while (!groups.empty()) {
        size_t best = groups.size();
        int64_t bestScore = std::numeric_limits<int64_t>::max();
        for (size_t g = 0; g < groups.size(); ++g) {
            if (groups[g].empty()) continue;
            const auto next = groups[g].front().target;
            const int64_t score = heaviness.of(prev).writes && heaviness.of(next).reads ? 1 : 0;
            if (score < bestScore) {
                bestScore = score;
                best = g;
            }
        }
        if (best == groups.size()) break; // only empty groups left
        const auto edge = groups[best].front();
        groups[best].erase(groups[best].begin());
        groups.erase(std::remove_if(groups.begin(), groups.end(), [](const Group &g) { return g.empty(); }),
                     groups.end());
        addRelationEdge(prev, edge.target, relations);
        prev = edge.target;
    }
    addRelationEdge(prev, path1[l1 - 1], relations);
}

bool reduce(const ResourceAccessGraph &graph, const ResourceGraph &resources, RelationGraph &relations,
            const RelationGraph &closure, const MergeCandidate &candidate) {
    const auto &[cross, other] = candidate;
    const Allocator alloc = relations.vertices.get_allocator();
    PmrVector<uint32_t> path1(1, cross.first.source, alloc);
    if (!branchWalk(relations, cross.first.target, cross.second.source, path1)) return false;
    path1.push_back(cross.second.target);
    PmrVector<uint32_t> path2(1, other.first.source, alloc);
    if (!branchWalk(relations, other.first.target, other.second.source, path2)) return false;
    path2.push_back(cross.second.target);
    evaluateAndTryMerge(graph, resources, relations, closure, path1, path2);
    return true;
}

void passReorder(FrameGraphDispatcher &dispatcher) {
    auto &ag = dispatcher.accessGraph;
    auto &relations = dispatcher.relationGraph;
    if (!dispatcher.accessGraphReady) {
        Graphs graphs{dispatcher.renderGraph, dispatcher.layoutGraph, dispatcher.resourceGraph, ag, relations};
        buildAccessGraph(graphs);
        dispatcher.accessGraphReady = true;
    }
    const Allocator alloc = ag.vertices.get_allocator();
    const auto closure = transitiveClosure(relations, alloc);

    PmrVector<uint32_t> colour(relations.vertices.size(), 0, Allocator(dispatcher.scratch));
    std::vector<MergeCandidate> candidates; // nested pairs do not take a polymorphic allocator
    collectCandidates(relations, closure, colour, candidates);

    const float limit = 1.0F - dispatcher.parallelWeight;
    if (!candidates.empty() && limit > 0.0F) {
        const auto total = static_cast<float>(candidates.size());
        uint32_t merged = 0;
        float ratio = 0.0F;
        size_t cursor = 0;
        do {
            // Rewiring two branches can close a cycle through edges outside them; such a merge
            // is undone and counts as not made.
            RelationGraph before(relations, alloc);
            bool applied = reduce(ag, dispatcher.resourceGraph, relations, closure, candidates[cursor]);
            if (applied && hasCycle(relations)) {
                relations = std::move(before);
                applied = false;
            }
            if (applied) {
                candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(cursor));
                ratio = static_cast<float>(++merged) / total;
                if (cursor == candidates.size()) break;
            } else if (++cursor == candidates.size()) {
                break;
            }
        } while (ratio < limit);
    }

    PmrVector<uint32_t> order(alloc);
    if (!orderPasses(ag, dispatcher.resourceGraph, relations, order)) return;
    ag.executionOrder = std::move(order);
    rebuildAccessEdges(ag, relations);
}

} // namespace ox::render
