#include "renderer/pipeline/render-graph/records/LayoutGraphData.h"

#include "renderer/pipeline/render-graph/records/LayoutVertex.h"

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
    return addLayoutVertex<Tag>(parentID, name, std::move(payload), g, [&] {
        g.vertexCodes.push_back(code);
        g.layouts.emplace_back(std::move(layout));
    });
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
