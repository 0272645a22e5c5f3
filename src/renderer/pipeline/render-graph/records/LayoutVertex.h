#pragma once

// Adding a vertex to either form of the layout graph (LayoutGraphData, LayoutGraph): the steps
// both share around the per-vertex vectors that differ.

#include <string_view>
#include <utility>

#include "renderer/pipeline/render-graph/records/LayoutPath.h"

namespace ox::render {

// appendOwn appends the graph's own per-vertex entries (all but the vertex record and the name).
template <class Tag, class Payload, class Graph, class AppendOwn>
uint32_t addLayoutVertex(uint32_t parentID, std::string_view name, Payload &&payload, Graph &g,
                         AppendOwn &&appendOwn) {
    const auto v = g.numVertices();
    auto path = buildVertexPath(parentID, name, g);
    g.vertices.emplace_back();
    g.names.push_back(makeString(name, g.names.get_allocator()));
    appendOwn();
    auto &array = payloads(Tag{}, g);
    g.vertices.back().handle = Tag{static_cast<uint32_t>(array.size())};
    array.emplace_back(std::forward<Payload>(payload));
    if (parentID != NULL_VERTEX) {
        g.vertices[parentID].outEdges.push_back(v);
        g.vertices[v].inEdges.push_back(parentID);
    }
    // An existing path keeps its first vertex. Vertices come parent first, siblings mostly in name
    // order, so a new path usually sorts after all others: the end is tried before a search.
    g.pathIndex.emplace_hint(g.pathIndex.end(), std::move(path), v);
    return v;
}

} // namespace ox::render
