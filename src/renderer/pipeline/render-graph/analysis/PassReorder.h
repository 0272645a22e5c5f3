#pragma once

// Optional reordering of a frame's passes: where the pass graph forks into two branches that
// meet again, the branches are serialised (when their ends touch memoryless resources) or
// interleaved, redundant edges are pruned, and a new execution order is computed in which passes
// writing memoryless resources go first and those reading them last.

#include <cstdint>
#include <utility>

#include "renderer/pipeline/render-graph/analysis/AccessGraph.h"
#include "renderer/pipeline/render-graph/records/ResourceGraph.h"

namespace ox::render {

class FrameGraphDispatcher;

namespace impl {
struct EdgeDescriptor {
    uint32_t source{NULL_VERTEX};
    uint32_t target{NULL_VERTEX};
    bool operator==(const EdgeDescriptor &) const = default;
};
} // namespace impl

// (cross branch's fork edge, triggering edge), (other branch's fork edge, its join edge).
using MergeCandidate = std::pair<std::pair<impl::EdgeDescriptor, impl::EdgeDescriptor>,
                                 std::pair<impl::EdgeDescriptor, impl::EdgeDescriptor>>;

void passReorder(FrameGraphDispatcher &dispatcher);

// Whether the pass writes (or reads) a memoryless resource, with the rank value that goes with it.
std::pair<bool, int64_t> evaluateHeaviness(const ResourceAccessGraph &graph, const ResourceGraph &resources,
                                           uint32_t vertex, bool writes);

void evaluateAndTryMerge(const ResourceAccessGraph &graph, const ResourceGraph &resources, RelationGraph &relations,
                         const RelationGraph &closure, const PmrVector<uint32_t> &path1,
                         const PmrVector<uint32_t> &path2);

// True when both branches of the candidate are simple chains (and were merged).
bool reduce(const ResourceAccessGraph &graph, const ResourceGraph &resources, RelationGraph &relations,
            const RelationGraph &closure, const MergeCandidate &candidate);

// Appends a vertex numbered by a per-thread counter that keeps counting across graphs.
uint32_t add_vertex(RelationGraph &g); // NOLINT(readability-identifier-naming): Boost.Graph's spelling

void addRelationEdge(uint32_t from, uint32_t to, RelationGraph &g);
void removeRelationEdge(uint32_t from, uint32_t to, RelationGraph &g);

} // namespace ox::render
