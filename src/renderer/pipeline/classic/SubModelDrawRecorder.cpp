#include "renderer/pipeline/classic/SubModelDrawRecorder.h"

#include "renderer/pipeline/classic/PipelineStateManager.h"

namespace ox::pipeline {

SubModelDrawRecorder::SubModelDrawRecorder(gfx::CommandBuffer *cmdBuff, gfx::RenderPass *renderPass, uint32_t subpass)
: _cmdBuff(cmdBuff), _renderPass(renderPass), _subpass(subpass) {}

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

} // namespace ox::pipeline
