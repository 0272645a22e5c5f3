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

#define OX_CUSTOMIZATION_MAPS(X) X(contexts) X(renderPasses) X(renderSubpasses) X(computeSubpasses) X(computePasses) X(renderQueues) X(renderCommands)
#define OX_COPY_MAP(m) , m(rhs.m, alloc)
#define OX_MOVE_MAP(m) , m(std::move(rhs.m), alloc)
#define OX_CLEAR_MAP(m) rhs.m.clear();

PipelineCustomization::PipelineCustomization(const PipelineCustomization &rhs, const allocator_type &alloc)
: currentContext(rhs.currentContext) OX_CUSTOMIZATION_MAPS(OX_COPY_MAP) {}

PipelineCustomization::PipelineCustomization(PipelineCustomization &&rhs, const allocator_type &alloc)
: currentContext(std::move(rhs.currentContext)) OX_CUSTOMIZATION_MAPS(OX_MOVE_MAP) {
    OX_CUSTOMIZATION_MAPS(OX_CLEAR_MAP)
}

#undef OX_CLEAR_MAP
#undef OX_MOVE_MAP
#undef OX_COPY_MAP
#undef OX_CUSTOMIZATION_MAPS

} // namespace ox::render
