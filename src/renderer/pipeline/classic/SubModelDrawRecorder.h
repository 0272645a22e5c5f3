#pragma once
// Records a run of sub-model draws into one device render pass. Neighbouring draws of a sorted
// queue mostly share their material pass, shader and vertex layout, and every bind is a message to
// the render thread: the pipeline state found for the last draw is reused while those stay, and a
// pipeline state, descriptor set or geometry that is already bound is not bound again. A new
// pipeline state binds the sets anew, so a backend that ties sets to the pipeline gets them again.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "gfx/base/GFXCommandBuffer.h"
#include "gfx/base/GFXInputAssembler.h"
#include "shading/layouts/Define.h"
#include "renderer/pipeline/classic/Prefetch.h"
#include "scene/Pass.h"
#include "scene/SubModel.h"

namespace ox {
namespace gfx {
class DescriptorSet;
class PipelineState;
class RenderPass;
class Shader;
} // namespace gfx
namespace pipeline {

class SubModelDrawRecorder {
public:
    SubModelDrawRecorder(gfx::CommandBuffer *cmdBuff, gfx::RenderPass *renderPass, uint32_t subpass);

    // One draw of a sub-model with a pass: the cached pipeline state, the pass's set, the
    // sub-model's set, its geometry. Nothing without a pass, shader, geometry or state. Inline:
    // every queue's loop makes one call a draw.
    void record(const scene::Pass *pass, gfx::Shader *shader, const scene::SubModel *subModel);
    // The parts of record() for callers that bind the sub-model's own set themselves (with offsets
    // of their own): bindShared (the pipeline state and the pass's set; false when the draw has
    // nothing to draw with), then the caller's set, then bindGeometry, then the draw.
    bool bindShared(const scene::Pass *pass, gfx::Shader *shader, gfx::InputAssembler *ia);
    void bindGeometry(gfx::InputAssembler *ia);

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

// Draws walk sub-models scattered over the heap, and each reads its sub-model's shader list through
// a pointer: asking for the list DRAWS_AHEAD draws early lets that read overlap with the draws in
// between.
inline constexpr size_t DRAWS_AHEAD = 4;

// `subModelAt(i)` for i below `count`, fetched ahead of drawing `i`.
template <typename SubModelAt>
void prefetchAhead(size_t i, size_t count, SubModelAt &&subModelAt) {
    if (i + DRAWS_AHEAD >= count) return;
    if (const scene::SubModel *subModel = subModelAt(i + DRAWS_AHEAD)) prefetchLine(subModel->getShaders().data());
}

// The last lookup's answer while its key stays, asked on every draw; the lookup itself, rare in a
// sorted queue, stays out of line.
[[gnu::always_inline]] inline gfx::PipelineState *SubModelDrawRecorder::pipelineStateFor(const scene::Pass *pass,
                                                                                         gfx::Shader *shader,
                                                                                         gfx::InputAssembler *ia) {
    if (_found && pass == _pass && pass->getHash() == _passHash && shader == _shader &&
        ia->getAttributesHash() == _attributesHash) {
        return _found;
    }
    return lookUpPipelineState(pass, shader, ia);
}

[[gnu::always_inline]] inline bool SubModelDrawRecorder::bindShared(const scene::Pass *pass, gfx::Shader *shader,
                                                                  gfx::InputAssembler *ia) {
    // A sub-model without its shader or geometry has nothing to draw.
    if (!pass || !shader || !ia || !_cmdBuff || !_renderPass) return false;
    gfx::PipelineState *pso = pipelineStateFor(pass, shader, ia);
    if (!pso) return false;
    if (pso != _boundState) {
        _cmdBuff->bindPipelineState(pso);
        _boundState = pso;
        _boundMaterialSet = nullptr;
        _boundLocalSet = nullptr;
        _boundGeometry = nullptr;
    }
    if (gfx::DescriptorSet *set = pass->getDescriptorSet(); set != _boundMaterialSet || !set) {
        _cmdBuff->bindDescriptorSet(materialSet, set);
        _boundMaterialSet = set;
    }
    return true;
}

[[gnu::always_inline]] inline void SubModelDrawRecorder::bindGeometry(gfx::InputAssembler *ia) {
    if (ia != _boundGeometry) {
        _cmdBuff->bindInputAssembler(ia);
        _boundGeometry = ia;
    }
}

[[gnu::always_inline]] inline void SubModelDrawRecorder::record(const scene::Pass *pass, gfx::Shader *shader,
                                                           const scene::SubModel *subModel) {
    gfx::InputAssembler *ia = subModel ? subModel->getInputAssembler() : nullptr;
    if (!bindShared(pass, shader, ia)) return;
    if (gfx::DescriptorSet *set = subModel->getDescriptorSet(); set != _boundLocalSet || !set) {
        _cmdBuff->bindDescriptorSet(localSet, set);
        _boundLocalSet = set;
    }
    bindGeometry(ia);
    _cmdBuff->draw(ia);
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
