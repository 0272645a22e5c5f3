#include "renderer/pipeline/classic/ReflectionProbeBatchedQueue.h"

#include <algorithm>

#include "core/geometry/AABB.h"
#include "core/geometry/Volume.h"
#include "shading/layouts/Define.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/classic/RenderInstancedQueue.h"
#include "renderer/pipeline/classic/RenderPipeline.h"
#include "renderer/pipeline/classic/SubModelDrawRecorder.h"
#include "renderer/pipeline/classic/SceneCulling.h"
#include "scene/Camera.h"
#include "scene/Model.h"
#include "scene/Pass.h"
#include "scene/ReflectionProbe.h"
#include "scene/RenderScene.h"
#include "scene/Skybox.h"
#include "scene/Material.h" // Skybox.h holds materials
#include "scene/SubModel.h"

namespace ox::pipeline {

namespace {

constexpr int32_t PROBE_PLANAR = 1;
constexpr const char *RGBE_MACRO = "OX_USE_RGBE_OUTPUT";

const scene::IMacroPatch &rgbePatch() {
    static const scene::IMacroPatch patch{RGBE_MACRO, true};
    return patch;
}

bool isTransparent(const scene::Pass &pass) {
    const auto &targets = pass.getBlendState()->targets;
    return !targets.empty() && targets[0].blend != 0;
}

} // namespace

ReflectionProbeBatchedQueue::ReflectionProbeBatchedQueue(RenderPipeline *pipeline)
: _pipeline(pipeline), _instancedQueue(new RenderInstancedQueue()), _phaseID(getPhaseID("default")),
  _reflectMapPhaseID(getPhaseID("reflect-map")) {
    _instancedQueue->addRef();
}

ReflectionProbeBatchedQueue::~ReflectionProbeBatchedQueue() { destroy(); }

void ReflectionProbeBatchedQueue::gatherRenderObjects(const scene::Camera *camera, gfx::CommandBuffer *cmdBuff,
                                                      const scene::ReflectionProbe *probe) {
    if (!probe || !camera || !_pipeline) return;
    clear();
    const scene::Camera *probeCamera = probe->getCamera();
    const auto *renderScene = dynamic_cast<const scene::RenderScene *>(camera->scene);
    if (!probeCamera || !renderScene) return;

    const scene::Skybox *skybox = _pipeline->getPipelineSceneData()->getSkybox();
    if ((static_cast<uint32_t>(probeCamera->clearFlag) & skyboxFlag) != 0 && skybox && skybox->isEnabled() &&
        skybox->getModel()) {
        add(skybox->getModel());
    }

    const bool planar = probe->probeType == PROBE_PLANAR;
    const geometry::AABB *probeBox = probe->getBoundingBox();
    for (const auto &model : renderScene->getModels()) {
        if (!model || !model->node || renderScene->isCulledByLod(camera, model)) continue;
        const geometry::AABB *bounds = model->getWorldBounds();
        if (!bounds || !model->enabled || !model->bakeToReflectionProbe) continue;
        if (!isModelVisible(*model, probe->visibility)) continue;
        const bool inside = planar ? (probeCamera->getFrustum() && bounds->aabbFrustum(*probeCamera->getFrustum()))
                                   : (probeBox && geometry::aabbWithAABB(*bounds, *probeBox));
        if (inside) add(model);
    }
    _instancedQueue->uploadBuffers(cmdBuff);
}

void ReflectionProbeBatchedQueue::add(const scene::Model *model) {
    if (!model) return;
    for (const auto &subModel : model->getSubModels()) {
        if (!subModel || !subModel->isDrawable()) continue;
        const auto &passes = *subModel->getPasses();
        if (!passes[0] || isTransparent(*passes[0])) continue;

        uint32_t index = getReflectMapPassIndex(subModel);
        if (index == NO_PASS) {
            index = getDefaultPassIndex(subModel);
            if (index == NO_PASS) continue;
            _patches = subModel->getPatches();
            _patches.push_back(rgbePatch());
            subModel->onMacroPatchesStateChanged(_patches);
            _rgbeSubModels.emplace_back(subModel);
        }

        if (_instancedQueue->addInstanced(subModel, index)) continue;
        _subModels.push_back(subModel);
        _passes.push_back((*subModel->getPasses())[index]);
        _shaders.push_back(subModel->getShader(index));
    }
}

void ReflectionProbeBatchedQueue::recordCommandBuffer(gfx::Device *device, gfx::RenderPass *renderPass,
                                                      gfx::CommandBuffer *cmdBuff) {
    _instancedQueue->recordCommandBuffer(device, renderPass, cmdBuff);
    recordSubModelDraws(cmdBuff, renderPass, 0, _subModels, _passes, _shaders);
    resetMacro();
    _instancedQueue->clear();
}

void ReflectionProbeBatchedQueue::resetMacro() {
    for (const auto &subModel : _rgbeSubModels) {
        _patches = subModel->getPatches();
        const auto found = std::find_if(_patches.begin(), _patches.end(),
                                        [](const scene::IMacroPatch &patch) { return patch.name == RGBE_MACRO; });
        if (found == _patches.end()) continue;
        _patches.erase(found);
        subModel->onMacroPatchesStateChanged(_patches);
    }
}

void ReflectionProbeBatchedQueue::clear() {
    _subModels.clear();
    _passes.clear();
    _shaders.clear();
    _rgbeSubModels.clear();
    if (_instancedQueue) _instancedQueue->clear();
}

void ReflectionProbeBatchedQueue::destroy() {
    clear();
    if (_instancedQueue) _instancedQueue->release();
    _instancedQueue = nullptr;
}

uint32_t ReflectionProbeBatchedQueue::firstPassOfPhase(const scene::SubModel *subModel, uint32_t phase) const {
    if (!subModel || !subModel->getPasses()) return NO_PASS;
    const auto &passes = *subModel->getPasses();
    for (size_t i = 0; i < passes.size(); ++i) {
        if (passes[i] && passes[i]->getPhase() == phase) return static_cast<uint32_t>(i);
    }
    return NO_PASS;
}

uint32_t ReflectionProbeBatchedQueue::getReflectMapPassIndex(const scene::SubModel *subModel) const {
    return firstPassOfPhase(subModel, _reflectMapPhaseID);
}

uint32_t ReflectionProbeBatchedQueue::getDefaultPassIndex(const scene::SubModel *subModel) const {
    return firstPassOfPhase(subModel, _phaseID);
}

bool ReflectionProbeBatchedQueue::isUseReflectMapPass(const scene::SubModel *subModel) const {
    return getReflectMapPassIndex(subModel) != NO_PASS;
}

} // namespace ox::pipeline
