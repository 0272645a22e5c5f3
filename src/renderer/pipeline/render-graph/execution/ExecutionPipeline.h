#pragma once

// What the frame's execution steps (culling, built-in values, shadows, descriptor sets, recording,
// statistics) use of the pipeline that runs them. The render-graph pipeline implements it; the
// steps see no more of the pipeline than this.

#include <cstdint>
#include <string>

#include "core/PipelineRuntime.h"
#include "renderer/pipeline/render-graph/execution/BuiltinShadowMap.h"
#include "renderer/pipeline/render-graph/execution/NativeRenderContext.h"
#include "renderer/pipeline/render-graph/execution/PipelineStatistics.h"
#include "renderer/pipeline/render-graph/records/LayoutGraphData.h"
#include "renderer/pipeline/render-graph/records/ResourceGraph.h"

namespace ox {
namespace gfx {
class CommandBuffer;
class Device;
class PipelineState;
} // namespace gfx
namespace pipeline {
class PipelineSceneData;
} // namespace pipeline
namespace services {
class Model;
} // namespace services
} // namespace ox

namespace ox::render {

class FrameGraphDispatcher;

// Where frames spent their time, summed while a caller (a benchmark) points the pipeline's
// stageTimes at one.
struct FrameStageTimes {
    double analysisMicros{0};    // analysing the graph, or finding the kept analysis still good
    double descriptorMicros{0};  // preparing the per-pass and per-phase descriptor sets
    double frameMicros{0};       // the whole frame; what is left is culling and recording
    uint32_t frames{0};
    uint32_t keptAnalyses{0};    // frames that took the last frame's analysis
    uint32_t replayedFrames{0};  // frames that replayed the last frame's pass order
    uint32_t unmountedFrames{0}; // frames that mounted nothing, the last frame's mounts kept
    uint32_t reissuedFrames{0};  // frames that issued the commands a kept graph's frame recorded
    uint32_t quietFrames{0};     // of those, frames that found nothing else to do (issueQuietFrame)
    uint32_t retracedPreparations{0}; // passes whose sets were written as an earlier walk found them
};

using BuiltinCSMs = PmrFlatMap<BuiltinCSMKey, BuiltinCascadedShadowMap>;

class ExecutionPipeline {
public:
    virtual gfx::Device *getDevice() const = 0;
    // Null: every layout lookup answers none.
    virtual const LayoutGraphData *getLayoutGraph() const = 0;
    virtual pipeline::PipelineSceneData *getSceneData() const = 0;
    virtual NativeRenderContext &getNativeContext() = 0;
    virtual const NativeRenderContext &getNativeContext() const = 0;
    virtual const ResourceGraph &getResourceGraph() const = 0;
    // Cascaded shadows per (camera, main light); an entry counts in the setup it was made in.
    virtual BuiltinCSMs &getBuiltinCSMs() = 0;
    virtual const BuiltinCSMs &getBuiltinCSMs() const = 0;
    virtual uint64_t getSetupSerial() const = 0;
    virtual PipelineCustomization &getCustomization() = 0;
    virtual PipelineStatistics &getStatistics() = 0;
    virtual services::Model *getProfiler() const = 0;
    // Null while no program library is attached, or when the program cannot be built.
    virtual gfx::PipelineState *getComputePipelineState(gfx::Device *device, uint32_t phaseID,
                                                        const std::string &programName, MacroRecord &defines) = 0;
    // Null unless a caller sums the frames' times.
    virtual FrameStageTimes *getStageTimes() const = 0;

protected:
    ~ExecutionPipeline() = default;
};

// The per-pass and per-phase descriptor sets of one top-level pass and its contents.
void prepareDescriptorSets(ExecutionPipeline &pipeline, gfx::CommandBuffer &cmdBuff, const FrameGraphDispatcher &fgd,
                           uint32_t passID);

} // namespace ox::render
