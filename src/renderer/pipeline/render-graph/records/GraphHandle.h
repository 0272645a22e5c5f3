#pragma once

// The kind-and-index handle of a graph vertex. Each kind is a tag holding the index of the
// vertex's record in that kind's payload array; the kind number is the tag's position from 1.
// Reading the handle as a kind it does not hold throws bad_variant_access.

#include <boost/variant2/variant.hpp>

#include <cstdint>

#include "renderer/pipeline/render-graph/records/RenderAllocator.h"

namespace ox::render {

#define OX_RENDER_KIND_TAG(Name)                                  \
    struct Name##Tag {                                            \
        uint32_t index{0};                                        \
        bool operator==(const Name##Tag &) const = default;       \
    };

template <class... Tags>
using GraphHandle = boost::variant2::variant<Tags...>;

template <class... Tags>
uint32_t kindOf(const GraphHandle<Tags...> &handle) {
    return static_cast<uint32_t>(handle.index()) + 1;
}

template <class... Tags>
uint32_t payloadIndexOf(const GraphHandle<Tags...> &handle) {
    return boost::variant2::visit([](const auto &tag) { return tag.index; }, handle);
}

// A vertex of a graph with kinds: dependency edges by vertex ID, and the kind-and-index handle.
template <class Handle>
struct GraphVertex {
    OX_RENDER_RECORD(GraphVertex, outEdges, inEdges, handle);
    bool operator==(const GraphVertex &) const = default;
    explicit GraphVertex(const allocator_type &alloc) : outEdges(alloc), inEdges(alloc) {}
    PmrVector<uint32_t> outEdges;
    PmrVector<uint32_t> inEdges;
    Handle handle;
};

// The payload of vertex v read as the tag's kind, from any graph whose kinds have a payloads()
// overload; another kind throws bad_variant_access.
template <class Tag, class Graph>
auto &get(Tag kind, uint32_t v, Graph &g) {
    return payloads(kind, g)[boost::variant2::get<Tag>(g.vertices[v].handle).index];
}

} // namespace ox::render
