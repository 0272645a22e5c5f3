#pragma once

// Finding a layout-graph vertex (stage, subpass, phase) from a parent vertex and a name, through
// the graph's path index.

#include <cstdint>
#include <string_view>

#include "renderer/pipeline/render-graph/records/LayoutGraphData.h"

namespace ox::render {

// "/" + the names from the root down to parentID, each followed by "/", then name; the chain
// follows each vertex's first parent. parentID 0xFFFFFFFF gives "/" + name. Either form of the
// layout graph (LayoutGraphData, LayoutGraph).
template <class Graph>
PmrString buildVertexPath(uint32_t parentID, std::string_view name, const Graph &g) {
    PmrString path(g.pathIndex.get_allocator());
    // Walk up once to size the path, then write the names root first. A bound on the steps keeps
    // a malformed parent chain (a cycle) from looping for ever.
    size_t length = 1 + name.size();
    uint32_t depth = 0;
    for (uint32_t v = parentID; v != NULL_VERTEX && v < g.numVertices() && depth <= g.numVertices();
         v = parent(v, g), ++depth) {
        length += g.names[v].size() + 1;
    }
    path.resize(length);
    size_t end = length - name.size();
    path.replace(end, name.size(), name.data(), name.size());
    depth = 0;
    for (uint32_t v = parentID; v != NULL_VERTEX && v < g.numVertices() && depth <= g.numVertices();
         v = parent(v, g), ++depth) {
        const auto &segment = g.names[v];
        path[--end] = '/';
        end -= segment.size();
        path.replace(end, segment.size(), segment.data(), segment.size());
    }
    path[0] = '/';
    return path;
}

// Folds "/./" and a trailing "/." away and resolves "/.." against the segment before it; a path
// that climbs above the root becomes empty.
void normalizeVertexPath(PmrString &path);

// The vertex at the normalised path, or 0xFFFFFFFF.
uint32_t findVertexByPath(uint32_t parentID, std::string_view name, const LayoutGraphData &g);

} // namespace ox::render
