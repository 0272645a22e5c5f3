#include "renderer/pipeline/custom/LayoutGraphData.h"

#include "renderer/pipeline/custom/LayoutPath.h"

namespace ox::render {

void LayoutGraphData::reserve(uint32_t n) {
    vertices.reserve(n);
    names.reserve(n);
    vertexCodes.reserve(n);
    layouts.reserve(n);
}

namespace {

template <class Tag, class Payload>
uint32_t addVertexOfKind(uint32_t parentID, std::string_view name, uint8_t code, PipelineLayoutData &&layout,
                         Payload &&payload, LayoutGraphData &g) {
    const auto v = g.numVertices();
    auto path = buildVertexPath(parentID, name, g);
    g.vertices.emplace_back();
    g.names.push_back(makeString(name, g.names.get_allocator()));
    g.vertexCodes.push_back(code);
    g.layouts.emplace_back(std::move(layout));
    auto &array = payloads(Tag{}, g);
    g.vertices.back().handle = Tag{static_cast<uint32_t>(array.size())};
    array.emplace_back(std::move(payload));
    if (parentID != NULL_VERTEX) {
        g.vertices[parentID].outEdges.push_back(v);
        g.vertices[v].inEdges.push_back(parentID);
    }
    g.pathIndex.emplace(std::move(path), v); // an existing path keeps its first vertex
    return v;
}

} // namespace

uint32_t addVertex(RenderStageTag /*kind*/, uint32_t parentID, std::string_view name, uint8_t code,
                   PipelineLayoutData layout, RenderStageData payload, LayoutGraphData &g) {
    return addVertexOfKind<RenderStageTag>(parentID, name, code, std::move(layout), std::move(payload), g);
}

uint32_t addVertex(RenderPhaseTag /*kind*/, uint32_t parentID, std::string_view name, uint8_t code,
                   PipelineLayoutData layout, RenderPhaseData payload, LayoutGraphData &g) {
    return addVertexOfKind<RenderPhaseTag>(parentID, name, code, std::move(layout), std::move(payload), g);
}

} // namespace ox::render
