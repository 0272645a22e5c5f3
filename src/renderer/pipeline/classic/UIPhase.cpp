#include "renderer/pipeline/classic/UIPhase.h"

#include "gfx/base/GFXCommandBuffer.h"
#include "shading/layouts/Define.h"
#include "renderer/pipeline/classic/PipelineStateManager.h"
#include "renderer/pipeline/classic/RenderPipeline.h"
#include "scene/Camera.h"
#include "scene/DrawBatch2D.h"
#include "scene/RenderScene.h"

namespace ox::pipeline {

void UIPhase::activate(RenderPipeline *pipeline) {
    _pipeline = pipeline;
    _phaseID = getPhaseID("default");
}

void UIPhase::render(scene::Camera *camera, gfx::RenderPass *renderPass) const {
    if (!_pipeline || !camera || _pipeline->getCommandBuffers().empty()) return;
    const auto *scene = dynamic_cast<const scene::RenderScene *>(camera->scene);
    if (!scene) return;
    gfx::CommandBuffer *cmdBuff = _pipeline->getCommandBuffers()[0];
    for (const scene::DrawBatch2D *batch : scene->getBatches()) {
        if (!batch || (batch->getVisFlags() & camera->visibility) == 0) continue;
        gfx::InputAssembler *ia = batch->getInputAssembler();
        const auto &passes = batch->getPasses();
        const auto &shaders = batch->getShaders();
        for (size_t i = 0; i < shaders.size() && i < passes.size(); ++i) {
            const scene::Pass *pass = passes[i];
            if (!pass || pass->getPhase() != _phaseID || !shaders[i] || !ia) continue;
            gfx::PipelineState *pso = PipelineStateManager::getOrCreatePipelineState(pass, shaders[i], ia, renderPass);
            if (!pso) continue;
            cmdBuff->bindPipelineState(pso);
            cmdBuff->bindDescriptorSet(materialSet, pass->getDescriptorSet());
            cmdBuff->bindInputAssembler(ia);
            cmdBuff->bindDescriptorSet(localSet, batch->getDescriptorSet());
            cmdBuff->draw(batch->getDrawInfo());
        }
    }
}

} // namespace ox::pipeline
