#pragma once
// Records a run of sub-model draws into one device render pass. Neighbouring draws of a sorted
// queue mostly share their material pass, shader and vertex layout, and every bind is a message to
// the render thread: the pipeline state found for the last draw is reused while those stay, and a
// pipeline state, descriptor set or geometry that is already bound is not bound again. A new
// pipeline state binds the sets anew, so a backend that ties sets to the pipeline gets them again.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace ox {
namespace gfx {
class CommandBuffer;
class DescriptorSet;
class InputAssembler;
class PipelineState;
class RenderPass;
class Shader;
} // namespace gfx
namespace scene {
class Pass;
class SubModel;
} // namespace scene
namespace pipeline {

class SubModelDrawRecorder {
public:
    SubModelDrawRecorder(gfx::CommandBuffer *cmdBuff, gfx::RenderPass *renderPass, uint32_t subpass);

    // One draw of a sub-model with a pass: the cached pipeline state, the pass's set, the
    // sub-model's set, its geometry. Nothing without a pass, shader, geometry or state.
    void record(const scene::Pass *pass, gfx::Shader *shader, const scene::SubModel *subModel);

private:
    gfx::PipelineState *pipelineStateFor(const scene::Pass *pass, gfx::Shader *shader, gfx::InputAssembler *ia);
    gfx::PipelineState *lookUpPipelineState(const scene::Pass *pass, gfx::Shader *shader, gfx::InputAssembler *ia);

    gfx::CommandBuffer *_cmdBuff{nullptr};
    gfx::RenderPass *_renderPass{nullptr};
    uint32_t _subpass{0};

    // The last lookup's key (the render pass and subpass are the recorder's) and its answer.
    const scene::Pass *_pass{nullptr};
    uint32_t _passHash{0};
    gfx::Shader *_shader{nullptr};
    uint32_t _attributesHash{0};
    gfx::PipelineState *_found{nullptr};

    // What the command buffer has bound since this recorder began.
    gfx::PipelineState *_boundState{nullptr};
    gfx::DescriptorSet *_boundMaterialSet{nullptr};
    gfx::DescriptorSet *_boundLocalSet{nullptr};
    gfx::InputAssembler *_boundGeometry{nullptr};
};

// Draws walk sub-models scattered over the heap, and each reads the sub-model, its shader list,
// its descriptor set and its geometry (whose render-thread counterpart sits past the object's first
// line) one after the other. Asking for the sub-model DRAWS_AHEAD draws early and for its parts
// half that early lets those reads overlap with the draws in between.
inline constexpr size_t DRAWS_AHEAD = 8;
void prefetchSubModel(const scene::SubModel *subModel);
void prefetchSubModelParts(const scene::SubModel *subModel);

// `subModelAt(i)` for i below `count`, fetched ahead of drawing `i`.
template <typename SubModelAt>
void prefetchAhead(size_t i, size_t count, SubModelAt &&subModelAt) {
    if (i + DRAWS_AHEAD < count) prefetchSubModel(subModelAt(i + DRAWS_AHEAD));
    if (i + DRAWS_AHEAD / 2 < count) prefetchSubModelParts(subModelAt(i + DRAWS_AHEAD / 2));
}

// Draws the lists a batched queue gathers: sub-model i with pass i and shader i.
template <typename SubModelList, typename PassList>
void recordSubModelDraws(gfx::CommandBuffer *cmdBuff, gfx::RenderPass *renderPass, uint32_t subpass,
                         const SubModelList &subModels, const PassList &passes, const std::vector<gfx::Shader *> &shaders) {
    SubModelDrawRecorder recorder(cmdBuff, renderPass, subpass);
    const size_t count = std::min({subModels.size(), passes.size(), shaders.size()});
    for (size_t i = 0; i < count; ++i) {
        prefetchAhead(i, count, [&](size_t k) { return subModels[k]; });
        recorder.record(passes[i], shaders[i], subModels[i]);
    }
}

} // namespace pipeline
} // namespace ox
