#pragma once

// What the last executed frame of the render-graph pipeline used: passes, managed textures, and
// the device objects it took from the per-layout pools, against those it left there unused.

#include <cstdint>
#include <optional>

namespace ox::render {

class ExecutionPipeline;

struct PipelineStatistics {
    uint32_t numRenderPasses{0};            // raster passes recorded
    uint32_t numManagedTextures{0};         // managed textures holding a device texture after the frame
    uint32_t totalManagedTextures{0};       // managed textures declared
    uint32_t numUploadBuffers{0};           // pooled uniform buffers the frame took
    uint32_t numUploadBufferViews{0};       // and their views
    uint32_t numFreeUploadBuffers{0};       // pooled uniform buffers the frame left unused
    uint32_t numFreeUploadBufferViews{0};   // and their views
    uint32_t numDescriptorSets{0};          // pooled descriptor sets the frame took
    uint32_t numFreeDescriptorSets{0};      // pooled descriptor sets the frame left unused
    uint32_t numInstancingBuffers{0};       // instanced buffers the frame's queues drew
    uint32_t numInstancedBatches{0};        // batches in those buffers
};

// The counters of the frame the pipeline has just executed, but for numRenderPasses, which
// recording counts as it goes. The managed textures are counted again only when the resource
// graph's revision moved since `texturesCountedAt` (none: never counted): a managed texture is
// made or released only with it moving.
void countFrameStatistics(const ExecutionPipeline &pipeline, PipelineStatistics &out,
                          std::optional<uint64_t> &texturesCountedAt);

} // namespace ox::render
