#include "renderer/pipeline/classic/ShadowMapBatchedQueue.h"

#include "core/geometry/AABB.h"
#include "core/geometry/PackedFrustum.h"
#include "shading/layouts/Define.h"
#include "renderer/pipeline/classic/CSMLayers.h"
#include "renderer/pipeline/classic/PassLookup.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/classic/RenderInstancedQueue.h"
#include "renderer/pipeline/classic/RenderPipeline.h"
#include "renderer/pipeline/classic/SceneCulling.h"
#include "renderer/pipeline/classic/SubModelDrawRecorder.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Model.h"
#include "scene/Pass.h"
#include "scene/PunctualLights.h"
#include "scene/Shadows.h"
#include "scene/SubModel.h"

namespace ox::pipeline {

namespace {
bool layerWithin(const scene::Model &model, uint32_t visibility) {
    if (!model.node) return false;
    const uint32_t layer = model.node->getLayer();
    return (layer & visibility) == layer;
}

// A caster's first sub-model, which adding it reads next.
const scene::SubModel *firstSubModel(const scene::Model *model) {
    if (!model) return nullptr;
    const auto &subModels = model->getSubModels();
    return subModels.empty() ? nullptr : subModels[0].get();
}

// The index of the first pass of the phase among `passes` (null entries skipped), or NO_PASS.
uint32_t phasePassOf(const std::vector<IntrusivePtr<scene::Pass>> &passes, uint32_t phaseID) {
    for (size_t i = 0; i < passes.size(); ++i) {
        if (passes[i] && passes[i]->getPhase() == phaseID) return static_cast<uint32_t>(i);
    }
    return ShadowMapBatchedQueue::NO_PASS;
}

// The casters' sub-models and their parts fetched ahead of adding `objects[i]`.
void prefetchCastersAhead(const RenderObjectList &objects, size_t i) {
    prefetchAhead(i, objects.size(), [&](size_t k) { return firstSubModel(objects[k].model); });
}
} // namespace

ShadowMapBatchedQueue::ShadowMapBatchedQueue(RenderPipeline *pipeline)
: _pipeline(pipeline), _instancedQueue(new RenderInstancedQueue()), _phaseID(getPhaseID("shadow-caster")) {
    _instancedQueue->addRef();
}

ShadowMapBatchedQueue::~ShadowMapBatchedQueue() { destroy(); }

void ShadowMapBatchedQueue::gatherLightPasses(const scene::Camera *camera, const scene::Light *light,
                                              gfx::CommandBuffer *cmdBuffer, uint32_t level) {
    clear();
    if (!light || !_pipeline) return;
    const PipelineSceneData *data = _pipeline->getPipelineSceneData();
    const scene::Shadows *shadows = data ? data->getShadows() : nullptr;
    CSMLayers *layers = data ? data->getCSMLayers() : nullptr;
    if (!shadows || !shadows->enabled || shadows->type != scene::ShadowType::SHADOW_MAP || !layers) return;

    switch (light->type) {
        case scene::LightType::SPOT: {
            const auto *spot = static_cast<const scene::SpotLight *>(light);
            if (!spot->shadowEnabled || !spot->frustum) break;
            geometry::withPackedFrustum([&]<typename Packed>() {
                const Packed frustum(*spot->frustum);
                const RenderObjectList &casters = layers->getCastShadowObjects();
                for (size_t i = 0; i < casters.size(); ++i) {
                    prefetchModelsAhead(i, casters.size(), [&](size_t k) { return casters[k].model; });
                    prefetchCastersAhead(casters, i);
                    const scene::Model *model = casters[i].model;
                    if (!model || !layerWithin(*model, light->visibility) || !model->enabled || !model->castShadow) continue;
                    const geometry::AABB *bounds = model->getWorldBounds();
                    if (bounds && frustum.touches(*bounds)) add(model);
                }
            });
            break;
        }
        case scene::LightType::DIRECTIONAL: {
            const auto *directional = static_cast<const scene::DirectionalLight *>(light);
            if (!directional->shadowEnabled) break;
            ShadowTransformInfo *layer =
                directional->shadowFixedArea ? layers->getSpecialLayer() : layers->getLayer(level);
            if (!layer) break; // no cascade of that level
            if (camera && camera->cullingEnabled) {
                if (directional->shadowFixedArea) {
                    shadowCulling(_pipeline, camera, layer);
                } else {
                    cascadeShadowCulling(_pipeline, camera, level);
                }
            }
            const RenderObjectList &casters = layer->getShadowObjects();
            for (size_t i = 0; i < casters.size(); ++i) {
                prefetchCastersAhead(casters, i);
                add(casters[i].model);
            }
            break;
        }
        default:
            break;
    }
    _instancedQueue->uploadBuffers(cmdBuffer);
}

void ShadowMapBatchedQueue::add(const scene::Model *model) {
    if (!model) return;
    for (const auto &subModel : model->getSubModels()) {
        // A drawable sub-model has its passes.
        if (!subModel || !subModel->isDrawable()) continue;
        const auto &passes = *subModel->getPasses();
        const uint32_t index = phasePassOf(passes, _phaseID);
        if (index == NO_PASS) continue;
        const scene::Pass *pass = passes[index];
        if (pass->getBatchingScheme() == BATCHING_INSTANCING) {
            _instancedQueue->addInstanced(subModel, index);
            continue;
        }
        _subModels.push_back(subModel);
        _passes.push_back(pass);
        _shaders.push_back(subModel->getShader(index));
    }
}

uint32_t ShadowMapBatchedQueue::getShadowPassIndex(const scene::SubModel *subModel) const {
    if (!subModel || !subModel->getPasses()) return NO_PASS;
    return phasePassOf(*subModel->getPasses(), _phaseID);
}

void ShadowMapBatchedQueue::clear() {
    _subModels.clear();
    _passes.clear();
    _shaders.clear();
    if (_instancedQueue) _instancedQueue->clear();
}

void ShadowMapBatchedQueue::recordCommandBuffer(gfx::Device *device, gfx::RenderPass *renderPass,
                                                gfx::CommandBuffer *cmdBuffer) const {
    if (_instancedQueue) _instancedQueue->recordCommandBuffer(device, renderPass, cmdBuffer);
    recordSubModelDraws(cmdBuffer, renderPass, 0, _subModels, _passes, _shaders);
}

void ShadowMapBatchedQueue::destroy() {
    if (_instancedQueue) _instancedQueue->release();
    _instancedQueue = nullptr;
}

} // namespace ox::pipeline
