#include "renderer/pipeline/render-graph/execution/NativeRenderContext.h"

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
  deviceRenderData(alloc),
  preparedDescriptorSets(alloc),
  usedRenderData(alloc),
  recordings(alloc),
  walkMarks(alloc),
  bufferBarriers(alloc),
  barrierBuffers(alloc),
  textureBarriers(alloc),
  barrierTextures(alloc) {}

void NativeRenderContext::clearPreviousResources(uint64_t fenceValue) {
    // Keys are ordered: erase the groups of every frame up to the fence, oldest first.
    while (!resourceGroups.empty() && resourceGroups.begin()->first <= fenceValue) {
        resourceGroups.erase(resourceGroups.begin());
    }
    for (auto &node : layoutGraphResources) node.syncResources();
}

void NativeRenderContext::beginFrameTables(uint32_t numVertices) {
    for (const uint32_t slot : usedRenderData) {
        DeviceRenderData &data = deviceRenderData[slot];
        data.hasUniformValues = false;
        data.isRequired = false;
        data.inUse = false;
        data.buffers.clear();
        data.textures.clear();
        data.samplers.clear();
        preparedDescriptorSets[slot] = nullptr;
    }
    usedRenderData.clear();
    const size_t slots = 2 * static_cast<size_t>(numVertices);
    if (deviceRenderData.size() < slots) deviceRenderData.resize(slots);
    if (preparedDescriptorSets.size() < slots) preparedDescriptorSets.resize(slots, nullptr);
    if (recordings.size() < numVertices) recordings.resize(numVertices);
    if (walkMarks.size() < numVertices) walkMarks.resize(numVertices, 0);
}

DeviceRenderData &NativeRenderContext::renderDataOf(uint32_t vertex, UpdateFrequency frequency) {
    const size_t slot = renderDataSlot(vertex, frequency);
    DeviceRenderData &data = deviceRenderData.at(slot);
    if (!data.inUse) {
        data.inUse = true;
        usedRenderData.push_back(static_cast<uint32_t>(slot));
    }
    return data;
}

void NativeRenderContext::setPreparedSet(uint32_t vertex, UpdateFrequency frequency, gfx::DescriptorSet *set) {
    renderDataOf(vertex, frequency); // so that the next frame lets the set go
    gfx::DescriptorSet *&slot = preparedDescriptorSets.at(renderDataSlot(vertex, frequency));
    if (!slot) slot = set;
}

void NativeRenderContext::startRecording(VertexRecording &entry, uint64_t analysis) {
    entry.analysis = analysis;
    entry.barriers = nullptr;
    entry.hasClears = false;
    entry.clearColors.clear();
    entry.viewClears.clear();
    entry.hasQuads = false;
    entry.quadBlits.clear();
    entry.hasPrepareShape = false;
    entry.preparesNothing = false;
    entry.queueLayouts.clear();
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
