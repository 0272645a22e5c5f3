#include "renderer/pipeline/custom/NativeRenderContext.h"

namespace ox::render {

ResourceGroup::ResourceGroup(ResourceGroup &&rhs, const allocator_type &alloc)
: instancingBuffers(std::move(rhs.instancingBuffers), alloc) {
    // Between unequal resources the set was copied: the source lets go without resetting the
    // buffers, which now belong to this group.
    rhs.instancingBuffers.clear();
}

ResourceGroup::~ResourceGroup() {
    for (const auto &buffer : instancingBuffers) buffer->clear();
}

NativeRenderContext::NativeRenderContext(std::unique_ptr<gfx::DefaultResource> defaultResource,
                                         const allocator_type &alloc)
: defaultResource(std::move(defaultResource)),
  resourceGroups(alloc),
  layoutGraphResources(alloc),
  sceneCulling(alloc),
  lightResource(alloc),
  descriptorIndices(alloc),
  deviceRenderData(alloc),
  preparedDescriptorSets(alloc) {}

void NativeRenderContext::clearPreviousResources(uint64_t fenceValue) {
    // Keys are ordered: erase the groups of every frame up to the fence, oldest first.
    while (!resourceGroups.empty() && resourceGroups.begin()->first <= fenceValue) {
        resourceGroups.erase(resourceGroups.begin());
    }
    for (auto &node : layoutGraphResources) node.syncResources();
}

} // namespace ox::render
