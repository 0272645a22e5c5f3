#include "renderer/pipeline/classic/SubModelDrawRecorder.h"

#include "gfx/base/GFXCommandBuffer.h"
#include "gfx/base/GFXInputAssembler.h"
#include "shading/layouts/Define.h"
#include "renderer/pipeline/classic/PipelineStateManager.h"
#include "scene/Pass.h"
#include "scene/SubModel.h"

namespace ox::pipeline {

namespace {
// The lines of an object a draw reads: a render-thread agent keeps its actor after the base's fields.
constexpr size_t OBJECT_LINES = 3;
constexpr size_t LINE = 64;

void prefetchObject(const void *object) {
    if (!object) return;
    const auto *bytes = static_cast<const char *>(object);
    for (size_t line = 0; line < OBJECT_LINES; ++line) __builtin_prefetch(bytes + line * LINE);
}
} // namespace

void prefetchSubModel(const scene::SubModel *subModel) { prefetchObject(subModel); }

void prefetchSubModelParts(const scene::SubModel *subModel) {
    if (!subModel) return;
    __builtin_prefetch(subModel->getShaders().data());
    prefetchObject(subModel->getDescriptorSet());
    prefetchObject(subModel->getInputAssembler());
}

SubModelDrawRecorder::SubModelDrawRecorder(gfx::CommandBuffer *cmdBuff, gfx::RenderPass *renderPass, uint32_t subpass)
: _cmdBuff(cmdBuff), _renderPass(renderPass), _subpass(subpass) {}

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

gfx::PipelineState *SubModelDrawRecorder::lookUpPipelineState(const scene::Pass *pass, gfx::Shader *shader,
                                                              gfx::InputAssembler *ia) {
    const uint32_t passHash = pass->getHash();
    const uint32_t attributesHash = ia->getAttributesHash();
    _found = PipelineStateManager::getOrCreatePipelineState(pass, shader, ia, _renderPass, _subpass);
    _pass = pass;
    _passHash = passHash;
    _shader = shader;
    _attributesHash = attributesHash;
    return _found;
}

void SubModelDrawRecorder::record(const scene::Pass *pass, gfx::Shader *shader, const scene::SubModel *subModel) {
    gfx::InputAssembler *ia = subModel ? subModel->getInputAssembler() : nullptr;
    // A sub-model without its shader or geometry has nothing to draw.
    if (!pass || !shader || !ia || !_cmdBuff || !_renderPass) return;
    gfx::PipelineState *pso = pipelineStateFor(pass, shader, ia);
    if (!pso) return;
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
    if (gfx::DescriptorSet *set = subModel->getDescriptorSet(); set != _boundLocalSet || !set) {
        _cmdBuff->bindDescriptorSet(localSet, set);
        _boundLocalSet = set;
    }
    if (ia != _boundGeometry) {
        _cmdBuff->bindInputAssembler(ia);
        _boundGeometry = ia;
    }
    _cmdBuff->draw(ia);
}

} // namespace ox::pipeline
