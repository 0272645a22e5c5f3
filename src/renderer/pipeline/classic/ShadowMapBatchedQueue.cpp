#include "renderer/pipeline/classic/ShadowMapBatchedQueue.h"

#include <bit>

#include "core/geometry/AABB.h"
#include "core/geometry/PackedFrustum.h"
#include "shading/layouts/Define.h"
#include "renderer/pipeline/classic/CSMLayers.h"
#include "renderer/pipeline/classic/PassLookup.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/classic/RenderInstancedQueue.h"
#include "renderer/pipeline/classic/RenderPipeline.h"
#include "renderer/pipeline/classic/SceneCulling.h"
#include "renderer/pipeline/classic/SceneViewRecord.h"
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
    Lists &lists = _lists[_current];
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
        if (lists.subModels.size() == lists.subModels.capacity() || lists.passes.size() == lists.passes.capacity() ||
            lists.shaders.size() == lists.shaders.capacity()) [[unlikely]] {
            addGrowing(subModel, pass, shader);
            continue;
        }
        lists.subModels.emplace_back(subModel);
        lists.passes.emplace_back(pass);
        lists.shaders.emplace_back(shader);
    }
}

// The recording a list of casters came from, when that recording stands and vouches for what
// adding reads of every caster (its sub-models, passes and shaders); else 0.
uint64_t vouchedSource(const PipelineSceneData &data, uint64_t source) {
    if (source == 0) return 0;
    const SceneViewRecord &record = data.getSceneViewRecord();
    return record.valid() && record.generation() == source && record.castersSeen() ? source : 0;
}

void ShadowMapBatchedQueue::gatherLightPasses(const scene::Camera *camera, const scene::Light *light,
                                              gfx::CommandBuffer *cmdBuffer, uint32_t level) {
    if (!light || !_pipeline) return clear();
    const PipelineSceneData *data = _pipeline->getPipelineSceneData();
    const scene::Shadows *shadows = data ? data->getShadows() : nullptr;
    CSMLayers *layers = data ? data->getCSMLayers() : nullptr;
    if (!shadows || !shadows->enabled || shadows->type != scene::ShadowType::SHADOW_MAP || !layers) return clear();

    // The lists stand while their casters are the same recording's, vouched for, and nothing
    // else adding reads has changed.
    ListsKey key;
    key.light = light;
    key.phases = scene::passPhasesRevision();
    switch (light->type) {
        case scene::LightType::SPOT: {
            const auto *spot = static_cast<const scene::SpotLight *>(light);
            if (!spot->shadowEnabled || !spot->frustum) return clear();
            key.source = vouchedSource(*data, layers->getCastShadowObjectsSource());
            key.visibility = light->visibility;
            for (int i = 0; i < 6; ++i) {
                const geometry::Plane &plane = spot->frustum->plane(i);
                for (int c = 0; c < 4; ++c) {
                    const float value = c == 0 ? plane.n.x : c == 1 ? plane.n.y : c == 2 ? plane.n.z : plane.d;
                    key.planes[static_cast<size_t>(4 * i + c)] = std::bit_cast<uint32_t>(value);
                }
            }
            if (useListsFor(key, data->getSceneViewRecord().confirmations())) break;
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
            _lists[_current].key = key;
            break;
        }
        case scene::LightType::DIRECTIONAL: {
            const auto *directional = static_cast<const scene::DirectionalLight *>(light);
            if (!directional->shadowEnabled) return clear();
            ShadowTransformInfo *layer =
                directional->shadowFixedArea ? layers->getSpecialLayer() : layers->getLayer(level);
            if (!layer) return clear(); // no cascade of that level
            if (camera && camera->cullingEnabled) {
                if (directional->shadowFixedArea) {
                    shadowCulling(_pipeline, camera, layer);
                } else {
                    cascadeShadowCulling(_pipeline, camera, level);
                }
            }
            key.source = vouchedSource(*data, layer->getShadowObjectsSource());
            key.layer = layer;
            key.list = layer->getShadowObjectsStamp();
            if (useListsFor(key, data->getSceneViewRecord().confirmations())) break;
            const RenderObjectList &casters = layer->getShadowObjects();
            for (size_t i = 0; i < casters.size(); ++i) {
                prefetchCastersAhead(casters, i);
                addCaster(casters[i].model);
            }
            _lists[_current].key = key;
            break;
        }
        default:
            return clear();
    }
    _instancedQueue->uploadBuffers(cmdBuffer);
}

bool ShadowMapBatchedQueue::useListsFor(const ListsKey &key, uint64_t confirmation) {
    // Lists kept for nothing are never used again as they stand: an instanced caster, whose
    // data is merged anew each frame, is never vouched for.
    if (key.source != 0) {
        for (size_t i = 0; i < _usedLists; ++i) {
            if (_lists[i].key == key && _lists[i].confirmation != confirmation) {
                _current = i;
                _lists[i].confirmation = confirmation;
                _instancedQueue->clear();
                return true;
            }
        }
    }
    size_t slot = _usedLists;
    for (size_t i = 0; i < _usedLists; ++i) {
        if (_lists[i].key.light == key.light && _lists[i].key.layer == key.layer) {
            slot = i;
            break;
        }
    }
    if (slot == _usedLists) {
        if (_usedLists < KEPT_LISTS) {
            ++_usedLists;
        } else {
            slot = _nextReused;
            _nextReused = (_nextReused + 1) % KEPT_LISTS;
        }
    }
    _current = slot;
    clear();
    _lists[slot].confirmation = confirmation;
    return false;
}

void ShadowMapBatchedQueue::add(const scene::Model *model) {
    _lists[_current].key = {};
    addCaster(model);
}

void ShadowMapBatchedQueue::addGrowing(const scene::SubModel *subModel, const scene::Pass *pass, gfx::Shader *shader) {
    Lists &lists = _lists[_current];
    lists.subModels.push_back(subModel);
    lists.passes.push_back(pass);
    lists.shaders.push_back(shader);
}

uint32_t ShadowMapBatchedQueue::getShadowPassIndex(const scene::SubModel *subModel) const {
    return subModel ? subModel->firstPassOfPhase(_phaseID) : NO_PASS;
}

void ShadowMapBatchedQueue::clear() {
    Lists &lists = _lists[_current];
    lists.key = {};
    lists.subModels.clear();
    lists.passes.clear();
    lists.shaders.clear();
    if (_instancedQueue) _instancedQueue->clear();
}

void ShadowMapBatchedQueue::recordCommandBuffer(gfx::Device *device, gfx::RenderPass *renderPass,
                                                gfx::CommandBuffer *cmdBuffer) const {
    if (_instancedQueue) _instancedQueue->recordCommandBuffer(device, renderPass, cmdBuffer);
    const Lists &lists = _lists[_current];
    recordSubModelDraws(cmdBuffer, renderPass, 0, lists.subModels, lists.passes, lists.shaders);
}

void ShadowMapBatchedQueue::destroy() {
    if (_instancedQueue) _instancedQueue->release();
    _instancedQueue = nullptr;
}

} // namespace ox::pipeline
