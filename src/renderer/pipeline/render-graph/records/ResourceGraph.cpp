#include "renderer/pipeline/render-graph/records/ResourceGraph.h"

namespace ox::render {

bool ManagedTexture::checkResource(const ResourceDesc &desc) const {
    return texture && texture->getWidth() == desc.width && texture->getHeight() == desc.height &&
           texture->getFormat() == desc.format;
}

#define OX_RESOURCE_GRAPH_ARRAY_INIT(Name, member, Type) , member(alloc)
ResourceGraph::ResourceGraph(const allocator_type &alloc)
: vertices(alloc),
  names(alloc),
  descs(alloc),
  traits(alloc),
  states(alloc),
  samplerInfo(alloc) OX_RESOURCE_GRAPH_KINDS(OX_RESOURCE_GRAPH_ARRAY_INIT),
  valueIndex(alloc),
  renderPasses(alloc) {}
#undef OX_RESOURCE_GRAPH_ARRAY_INIT

void ResourceGraph::reserve(uint32_t count) {
    vertices.reserve(count);
    names.reserve(count);
    descs.reserve(count);
    traits.reserve(count);
    states.reserve(count);
    samplerInfo.reserve(count);
}

void ResourceGraph::setDesc(uint32_t id, const ResourceDesc &desc) {
    if (descs[id] == desc) return;
    descs[id] = desc;
    changed();
}

uint32_t findVertex(std::string_view name, const ResourceGraph &g) {
    const auto it = g.valueIndex.find(name);
    return it == g.valueIndex.end() ? NULL_VERTEX : it->second;
}

bool contains(std::string_view name, const ResourceGraph &g) { return g.valueIndex.find(name) != g.valueIndex.end(); }

} // namespace ox::render
