#include "renderer/pipeline/render-graph/records/LayoutGraph.h"

#include "renderer/pipeline/render-graph/records/LayoutVertex.h"

namespace ox::render {

void LayoutGraph::reserve(uint32_t n) {
    vertices.reserve(n);
    names.reserve(n);
    descriptors.reserve(n);
}

uint32_t addVertex(RenderStageTag /*kind*/, uint32_t parentID, std::string_view name, DescriptorDB descriptors,
                   uint8_t stage, LayoutGraph &g) {
    return addLayoutVertex<RenderStageTag>(parentID, name, stage, g,
                                           [&] { g.descriptors.emplace_back(std::move(descriptors)); });
}

uint32_t addVertex(RenderPhaseTag /*kind*/, uint32_t parentID, std::string_view name, DescriptorDB descriptors,
                   RenderPhase phase, LayoutGraph &g) {
    return addLayoutVertex<RenderPhaseTag>(parentID, name, std::move(phase), g,
                                           [&] { g.descriptors.emplace_back(std::move(descriptors)); });
}

} // namespace ox::render
