#include "renderer/pipeline/render-graph/execution/PipelineStatistics.h"

#include "renderer/pipeline/classic/InstancedBuffer.h"
#include "renderer/pipeline/render-graph/execution/ExecutionPipeline.h"

namespace ox::render {

namespace {

uint32_t count(size_t n) { return n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n); }

void countPool(const BufferPool &pool, PipelineStatistics &out) {
    out.numUploadBuffers += count(pool.currentBuffers.size());
    out.numUploadBufferViews += count(pool.currentBufferViews.size());
    out.numFreeUploadBuffers += count(pool.freeBuffers.size());
    out.numFreeUploadBufferViews += count(pool.freeBufferViews.size());
}

void countPool(const DescriptorSetPool &pool, PipelineStatistics &out) {
    out.numDescriptorSets += count(pool.currentDescriptorSets.size());
    out.numFreeDescriptorSets += count(pool.freeDescriptorSets.size());
}

template <class Resource>
void countPools(const Resource &resource, PipelineStatistics &out) {
    for (const auto &[id, block] : resource.uniformBuffers) countPool(block.bufferPool, out);
    countPool(resource.descriptorSetPool, out);
}

} // namespace

void countFrameStatistics(const ExecutionPipeline &pipeline, PipelineStatistics &out,
                          std::optional<uint64_t> &texturesCountedAt) {
    const ResourceGraph &resources = pipeline.getResourceGraph();
    if (texturesCountedAt != resources.revision()) {
        out.totalManagedTextures = count(resources.managedTextures.size());
        out.numManagedTextures = 0;
        for (const auto &texture : resources.managedTextures) out.numManagedTextures += texture.texture ? 1 : 0;
        texturesCountedAt = resources.revision();
    }

    out.numUploadBuffers = out.numUploadBufferViews = out.numFreeUploadBuffers = out.numFreeUploadBufferViews = 0;
    out.numDescriptorSets = out.numFreeDescriptorSets = 0;
    for (const LayoutGraphNodeResource &node : pipeline.getNativeContext().layoutGraphResources) {
        countPools(node, out);
        for (const auto &[name, program] : node.programResources) countPools(program, out);
    }

    out.numInstancingBuffers = out.numInstancedBatches = 0;
    const auto &groups = pipeline.getNativeContext().resourceGroups;
    const auto group = groups.find(pipeline.getNativeContext().nextFenceValue);
    if (group == groups.end()) return;
    for (const auto &buffer : group->second.instancingBuffers) {
        ++out.numInstancingBuffers;
        out.numInstancedBatches += count(buffer->getInstances().size());
    }
}

} // namespace ox::render
