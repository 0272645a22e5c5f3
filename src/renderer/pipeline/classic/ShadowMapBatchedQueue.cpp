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

// Inline in the casters' loops: a call a caster costs as much as the rest of adding it.
[[gnu::always_inline]] inline void ShadowMapBatchedQueue::addCaster(const scene::Model *model) {
    if (!model) return;
    // A local: the lists' stores could alias the member, which every sub-model would read again.
    const uint32_t phase = _phaseID;
    for (const auto &held : model->getSubModels()) {
        scene::SubModel *subModel = held.get();
        // A drawable sub-model has its passes.
        if (!subModel || !subModel->isDrawable()) continue;
        const uint32_t index = subModel->firstPassOfPhase(phase);
        if (index == NO_PASS) continue;
        const scene::Pass *pass = (*subModel->getPasses())[index];
        if (pass->getBatchingScheme() == BATCHING_INSTANCING) {
            _instancedQueue->addInstanced(subModel, index);
            continue;
        }
        gfx::Shader *shader = subModel->getShader(index);
        // The lists keep their room from light to light, so growing is rare: out of line, where
        // the casters' loop does not carry it.
        if (_subModels.size() == _subModels.capacity() || _passes.size() == _passes.capacity() ||
            _shaders.size() == _shaders.capacity()) [[unlikely]] {
            addGrowing(subModel, pass, shader);
            continue;
        }
        _subModels.emplace_back(subModel);
        _passes.emplace_back(pass);
        _shaders.emplace_back(shader);
    }
}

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
                    if (bounds && frustum.touches(*bounds)) addCaster(model);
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
                addCaster(casters[i].model);
            }
            break;
        }
        default:
            break;
    }
    _instancedQueue->uploadBuffers(cmdBuffer);
}

void ShadowMapBatchedQueue::add(const scene::Model *model) { addCaster(model); }

void ShadowMapBatchedQueue::addGrowing(const scene::SubModel *subModel, const scene::Pass *pass, gfx::Shader *shader) {
    _subModels.push_back(subModel);
    _passes.push_back(pass);
    _shaders.push_back(shader);
}

uint32_t ShadowMapBatchedQueue::getShadowPassIndex(const scene::SubModel *subModel) const {
    return subModel ? subModel->firstPassOfPhase(_phaseID) : NO_PASS;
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
