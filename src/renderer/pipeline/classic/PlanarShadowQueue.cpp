#include "renderer/pipeline/classic/PlanarShadowQueue.h"

#include "scene/Material.h"
#include "core/geometry/AABB.h"
#include "shading/layouts/Define.h"
#include "renderer/pipeline/classic/InstancedBuffer.h"
#include "renderer/pipeline/classic/PassLookup.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/classic/RenderInstancedQueue.h"
#include "renderer/pipeline/classic/RenderPipeline.h"
#include "renderer/pipeline/classic/SubModelDrawRecorder.h"
#include "scene/Camera.h"
#include "scene/Model.h"
#include "scene/RenderScene.h"
#include "scene/Shadows.h"
#include "scene/SubModel.h"

namespace ox::pipeline {

namespace {

constexpr uint32_t DEFAULT_LAYER = 1U << 30U;
constexpr float MIN_NORMAL_LENGTH = 1e-6F;

// Pass 0 of the shadow settings' planar material, or null while it has none.
scene::Pass *planarMaterialPass(const scene::Shadows &shadows) {
    if (!shadows.material) return nullptr;
    const auto &passes = shadows.material->getPasses();
    return passes && !passes->empty() ? (*passes)[0].get() : nullptr;
}

} // namespace

PlanarShadowQueue::PlanarShadowQueue(RenderPipeline *pipeline)
: _pipeline(pipeline), _instancedQueue(new RenderInstancedQueue()), _phaseID(getPhaseID("planar-shadow")) {}

PlanarShadowQueue::~PlanarShadowQueue() { destroy(); }

bool PlanarShadowQueue::isActive() const {
    if (!_pipeline) return false;
    const scene::Shadows *shadows = _pipeline->getPipelineSceneData()->getShadows();
    return shadows && shadows->enabled && shadows->type == scene::ShadowType::PLANAR &&
           shadows->normal.length() >= MIN_NORMAL_LENGTH;
}

void PlanarShadowQueue::clear() {
    _castModels.clear();
    _subModels.clear();
    _passes.clear();
    _shaders.clear();
    if (_instancedQueue) _instancedQueue->clear();
}

uint32_t PlanarShadowQueue::getShadowPassIndex(const scene::SubModel *subModel) const {
    return firstPassOfPhase(*subModel, _phaseID);
}

void PlanarShadowQueue::gatherShadowPasses(scene::Camera *camera, gfx::CommandBuffer *cmdBuff) {
    clear();
    if (!isActive()) return;
    const auto *renderScene = static_cast<const scene::RenderScene *>(camera->scene);
    if (!renderScene || !renderScene->getMainLight() || (camera->visibility & DEFAULT_LAYER) == 0) return;

    for (const auto &model : renderScene->getModels()) {
        if (renderScene->isCulledByLod(camera, model.get()) || !model->enabled || !model->castShadow || !model->node ||
            !model->getWorldBounds()) {
            continue;
        }
        _castModels.push_back(model.get());
    }

    scene::Shadows *shadows = _pipeline->getPipelineSceneData()->getShadows();
    scene::Pass *planarPass = planarMaterialPass(*shadows);
    geometry::AABB box;
    for (const scene::Model *model : _castModels) {
        model->getWorldBounds()->transform(shadows->matLight, &box);
        if (!box.aabbFrustum(*camera->getFrustum())) continue;
        for (const auto &subModel : model->getSubModels()) {
            if (!subModel || !subModel->isDrawable()) continue;
            const uint32_t j = getShadowPassIndex(subModel);
            if (j == NO_PASS) {
                gfx::Shader *shader = shadows->getPlanarShader(subModel->getPatches());
                // Without the planar effect there is nothing to draw the shadow with.
                if (!shader || !planarPass) continue;
                _subModels.push_back(subModel);
                _shaders.push_back(shader);
                _passes.push_back(planarPass);
                continue;
            }
            scene::Pass *pass = subModel->getPass(j);
            if (pass->getBatchingScheme() == BATCHING_INSTANCING) {
                auto *buffer = static_cast<InstancedBuffer *>(pass->getInstancedBuffer());
                if (!buffer) continue;
                buffer->merge(subModel, j);
                _instancedQueue->add(buffer);
            } else {
                _subModels.push_back(subModel);
                _shaders.push_back(subModel->getShader(j));
                _passes.push_back(pass);
            }
        }
    }
    _instancedQueue->uploadBuffers(cmdBuff);
}

void PlanarShadowQueue::recordCommandBuffer(gfx::Device *device, gfx::RenderPass *renderPass,
                                            gfx::CommandBuffer *cmdBuff, uint32_t subpassID) {
    if (!isActive()) return;
    _instancedQueue->recordCommandBuffer(device, renderPass, cmdBuff);
    recordSubModelDraws(cmdBuff, renderPass, subpassID, _subModels, _passes, _shaders);
}

void PlanarShadowQueue::destroy() {
    _pipeline = nullptr;
    _instancedQueue = nullptr;
    _castModels.clear();
    _subModels.clear();
    _passes.clear();
    _shaders.clear();
}

} // namespace ox::pipeline
