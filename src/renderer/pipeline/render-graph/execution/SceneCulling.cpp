#include "renderer/pipeline/render-graph/execution/SceneCulling.h"

#include <algorithm>
#include <cmath>

#include "core/geometry/AABB.h"
#include "core/geometry/Frustum.h"
#include "core/geometry/PackedFrustum.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/render-graph/execution/BuiltinShadowMap.h"
#include "renderer/pipeline/render-graph/records/CheckedLookup.h"
#include "renderer/pipeline/render-graph/records/LayoutGraphData.h"
#include "renderer/pipeline/render-graph/execution/ExecutionPipeline.h"
#include "renderer/pipeline/render-graph/records/RenderGraph.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Model.h"
#include "scene/Octree.h"
#include "scene/Pass.h"
#include "scene/PunctualLights.h"
#include "scene/ReflectionProbe.h"
#include "scene/RenderScene.h"
#include "scene/Shadows.h"
#include "scene/Skybox.h"
#include "scene/SubModel.h"

namespace ox::render {

namespace {

constexpr uint32_t SKYBOX_CLEAR_BIT = 0x8;
// Layers planar-probe captures leave out unless the model's visibility flags ask otherwise.
constexpr uint32_t PROBE_EXCLUDED_LAYERS = 0x13E00000;
constexpr SceneFlags DRAW_FLAGS = SceneFlags::OPAQUE | SceneFlags::MASK | SceneFlags::BLEND;
constexpr SceneFlags QUEUE_FLAGS = DRAW_FLAGS | SceneFlags::SHADOW_CASTER | SceneFlags::REFLECTION_PROBE;
constexpr uint32_t BATCHING_INSTANCING = 1;

bool isVisible(const scene::Model &model, const scene::Camera &camera) {
    const uint32_t layer = model.node->getLayer();
    return (layer & ~camera.visibility) == 0 || (model.visFlags & camera.visibility) != 0;
}

bool isProbeSelected(const scene::Model &model) {
    return (model.node->getLayer() & PROBE_EXCLUDED_LAYERS) == 0 || (model.visFlags & ~PROBE_EXCLUDED_LAYERS) != 0;
}

// One frustum query's visible models.
struct FrustumQuery {
    const scene::RenderScene &scene;
    const scene::Camera &camera;
    const geometry::Frustum &frustum;
    bool castShadow;
    bool probeCapture;
    const scene::ReflectionProbe *probe;
    const scene::Model *skybox;
    const pipeline::PipelineSceneData *sceneData;
};

void addSkybox(const FrustumQuery &q, std::vector<const scene::Model *> &out) {
    if (q.skybox && !q.castShadow && (static_cast<uint32_t>(q.camera.clearFlag) & SKYBOX_CLEAR_BIT) != 0) {
        out.push_back(q.skybox);
    }
}

bool isCandidate(const FrustumQuery &q, const scene::Model *model) {
    return model && model->enabled && model->node && (!q.castShadow || model->castShadow);
}

void cullWithOctree(const FrustumQuery &q, const scene::Octree &octree, std::vector<scene::Model *> &found,
                    std::vector<const scene::Model *> &out) {
    addSkybox(q, out);
    for (const auto &model : q.scene.getModels()) {
        if (isCandidate(q, model.get()) && !model->getWorldBounds() && isVisible(*model, q.camera)) {
            out.push_back(model.get());
        }
    }
    found.clear();
    octree.queryVisibility(&q.camera, q.frustum, q.castShadow, found);
    out.insert(out.end(), found.begin(), found.end());
    out.erase(std::remove_if(out.begin(), out.end(),
                             [&](const scene::Model *model) { return q.scene.isCulledByLod(&q.camera, model); }),
              out.end());
}

bool isInBounds(const FrustumQuery &q, const scene::Model &model) {
    const geometry::AABB *bounds = model.getWorldBounds();
    if (!bounds) return true;
    if (q.probe) return q.probe->getBoundingBox() && bounds->aabbAabb(*q.probe->getBoundingBox());
    const scene::Shadows *shadows = q.sceneData ? q.sceneData->getShadows() : nullptr;
    if (q.castShadow && shadows && shadows->type == scene::ShadowType::PLANAR) {
        geometry::AABB projected;
        bounds->transform(shadows->matLight, &projected);
        return projected.aabbFrustum(q.frustum);
    }
    return bounds->aabbFrustum(q.frustum);
}

// Whether the query's bounds test is the frustum's plain one (no probe box, no planar shadow).
bool testsFrustumOnly(const FrustumQuery &q) {
    const scene::Shadows *shadows = q.sceneData ? q.sceneData->getShadows() : nullptr;
    return !q.probe && !(q.castShadow && shadows && shadows->type == scene::ShadowType::PLANAR);
}

void cullList(const FrustumQuery &q, std::vector<const scene::Model *> &out) {
    addSkybox(q, out);
    const bool selectByLayer = q.probeCapture && (!q.probe || q.probe->probeType != 0);
    if (!selectByLayer && testsFrustumOnly(q)) {
        // The frustum laid out once for every model's box: the same answers as isInBounds.
        geometry::withPackedFrustum([&]<typename Packed>() {
            const Packed frustum(q.frustum);
            for (const auto &model : q.scene.getModels()) {
                if (!isCandidate(q, model.get()) || q.scene.isCulledByLod(&q.camera, model.get())) continue;
                if (!isVisible(*model, q.camera)) continue;
                const geometry::AABB *bounds = model->getWorldBounds();
                if (!bounds || frustum.touches(*bounds)) out.push_back(model.get());
            }
        });
        return;
    }
    for (const auto &model : q.scene.getModels()) {
        if (!isCandidate(q, model.get()) || q.scene.isCulledByLod(&q.camera, model.get())) continue;
        const bool accepted =
            selectByLayer ? isProbeSelected(*model) : isVisible(*model, q.camera) && isInBounds(q, *model);
        if (accepted) out.push_back(model.get());
    }
}

bool meetsLight(const scene::Light &light, const geometry::AABB &bounds) {
    switch (static_cast<scene::LightType>(light.getType())) {
        case scene::LightType::SPHERE:
            return bounds.aabbAabb(static_cast<const scene::SphereLight &>(light).aabb);
        case scene::LightType::POINT:
            return bounds.aabbAabb(static_cast<const scene::PointLight &>(light).aabb);
        case scene::LightType::SPOT: {
            const auto &spot = static_cast<const scene::SpotLight &>(light);
            return spot.aabb && spot.frustum && bounds.aabbAabb(*spot.aabb) && bounds.aabbFrustum(*spot.frustum);
        }
        case scene::LightType::RANGED_DIRECTIONAL: {
            if (!light.node) return false;
            geometry::AABB unit(0, 0, 0, 0.5F, 0.5F, 0.5F);
            geometry::AABB box;
            unit.transform(light.node->getWorldMatrix(), &box);
            return bounds.aabbAabb(box);
        }
        default:
            return false;
    }
}

bool lightCullsAnything(const scene::Light &light) {
    switch (static_cast<scene::LightType>(light.getType())) {
        case scene::LightType::SPHERE:
        case scene::LightType::POINT:
        case scene::LightType::SPOT:
        case scene::LightType::RANGED_DIRECTIONAL:
            return true;
        default:
            return false;
    }
}

} // namespace

bool anyTargetBlends(const scene::Pass &pass) {
    const auto &targets = pass.getBlendState()->targets;
    return std::any_of(targets.begin(), targets.end(), [](const gfx::BlendTarget &t) { return t.blend != 0; });
}

void RenderInstancingQueue::clear() {
    sortedBatches.clear();
    passInstances.clear();
    for (auto &buffer : instanceBuffers) buffer->clear();
}

void NativeRenderQueue::clear() {
    opaqueQueue.instances.clear();
    transparentQueue.instances.clear();
    probeQueue.patchedSubModels.clear();
    opaqueInstancingQueue.clear();
    transparentInstancingQueue.clear();
    camera = nullptr;
    sceneFlags = SceneFlags::NONE;
    lightByteOffset = 0xFFFFFFFF;
}

bool NativeRenderQueue::empty() const {
    return opaqueQueue.instances.empty() && transparentQueue.instances.empty() && opaqueInstancingQueue.empty() &&
           transparentInstancingQueue.empty();
}

size_t CullingKeyHash::operator()(const NativeRenderQueueKey &key) const noexcept {
    return hashAll(key.frustumCullingID, key.lightBoundsCullingID, key.queueLayoutID);
}

size_t CullingKeyHash::operator()(const FrustumCullingKey &key) const noexcept {
    return hashAll(key.camera, key.probe, key.light, key.lightLevel, key.castShadow, key.probePass);
}

size_t CullingKeyHash::operator()(const LightBoundsCullingKey &key) const noexcept {
    return hashAll(key.frustumCullingID, key.camera, key.probe, key.cullingLight);
}

void SceneCulling::clear() {
    if (empty()) return;
    frustumCullings.clear();
    lightBoundsCullings.clear();
    renderQueueIndex.clear();
    sceneQueryIndex.clear();
    for (auto &models : frustumCullingResults) models.clear();
    for (auto &result : lightBoundsCullingResults) {
        result.instances.clear();
        result.lightByteOffset = 0xFFFFFFFF;
    }
    for (auto &queue : renderQueues) queue.clear();
    numFrustumCulling = 0;
    numLightBoundsCulling = 0;
    numRenderQueues = 0;
}

} // namespace ox::render

namespace ox::render {

void SceneCulling::buildRenderQueues(const RenderGraph &rg, const LayoutGraphData &lg, const ExecutionPipeline &ppl,
                                     const PmrBitVector *validPasses) {
    if (rg.sceneVertices.empty()) return; // nothing to cull
    sceneData = ppl.getSceneData();
    collectCullingQueries(rg, validPasses);
    batchFrustumCulling(ppl);
    batchLightBoundsCulling();
    fillRenderQueues(lg);
    sceneData = nullptr;
}

void SceneCulling::collectCullingQueries(const RenderGraph &rg, const PmrBitVector *validPasses) {
    for (const uint32_t v : rg.sceneVertices) {
        if (validPasses && v < validPasses->size() && !(*validPasses)[v]) continue;
        const SceneData &data = get(SceneTag{}, v, rg);
        if (!data.scene) continue;
        const FrustumCullingID frustumID = getOrCreateFrustumCulling(data);
        const uint32_t lightBoundsID = getOrCreateLightBoundsCulling(data, frustumID);
        const uint32_t queueVertex = parent(v, rg);
        if (queueVertex == NULL_VERTEX) throw boost::variant2::bad_variant_access();
        const RenderQueue &queue = get(QueueTag{}, queueVertex, rg);
        const uint32_t queueIndex =
            getOrCreateRenderQueue({frustumID, lightBoundsID, queue.phaseID}, data.flags, data.camera);
        sceneQueryIndex.emplace(v, SceneQuery{frustumID, lightBoundsID, queueIndex});
    }
}

FrustumCullingID SceneCulling::getOrCreateFrustumCulling(const SceneData &data) {
    auto &queries = frustumCullings.try_emplace(data.scene).first->second;
    const FrustumCullingKey key{data.camera,
                                data.light.probe,
                                data.light.light.get(),
                                data.light.level,
                                hasFlag(data.flags, SceneFlags::SHADOW_CASTER),
                                hasFlag(data.flags, SceneFlags::REFLECTION_PROBE)};
    const auto [it, added] = queries.resultIndex.emplace(key, numFrustumCulling);
    if (!added) return it->second;
    ++numFrustumCulling;
    if (frustumCullingResults.size() < numFrustumCulling) frustumCullingResults.emplace_back();
    return it->second;
}

uint32_t SceneCulling::getOrCreateLightBoundsCulling(const SceneData &data, FrustumCullingID frustumCullingID) {
    if (!hasFlag(data.cullingFlags, CullingFlags::LIGHT_BOUNDS) || !enableLightCulling || !data.shadingLight ||
        data.shadingLight->getType() == static_cast<uint32_t>(scene::LightType::DIRECTIONAL)) {
        return NO_LIGHT_OFFSET;
    }
    auto &queries = lightBoundsCullings.try_emplace(data.scene).first->second;
    const LightBoundsCullingKey key{frustumCullingID, data.camera, data.light.probe, data.shadingLight.get()};
    const auto [it, added] = queries.resultIndex.emplace(key, numLightBoundsCulling);
    if (!added) return it->second;
    ++numLightBoundsCulling;
    if (lightBoundsCullingResults.size() < numLightBoundsCulling) lightBoundsCullingResults.emplace_back();
    return it->second;
}

uint32_t SceneCulling::getOrCreateRenderQueue(const NativeRenderQueueKey &key, SceneFlags sceneFlags,
                                              const scene::Camera *camera) {
    const auto [it, added] = renderQueueIndex.emplace(key, numRenderQueues);
    if (!added) {
        renderQueues[it->second].sceneFlags |= sceneFlags & DRAW_FLAGS;
        return it->second;
    }
    ++numRenderQueues;
    if (renderQueues.size() < numRenderQueues) renderQueues.emplace_back();
    NativeRenderQueue &queue = renderQueues[it->second];
    queue.camera = camera;
    queue.sceneFlags = sceneFlags & QUEUE_FLAGS;
    return it->second;
}

void SceneCulling::batchFrustumCulling(const ExecutionPipeline &ppl) {
    const scene::Skybox *skybox = sceneData ? sceneData->getSkybox() : nullptr;
    const scene::Model *skyboxModel = skybox && skybox->isEnabled() ? skybox->getModel() : nullptr;
    for (const auto &[scene, queries] : frustumCullings) {
        const scene::Octree *octree = scene->getOctree();
        for (const auto &[key, id] : queries.resultIndex) {
            auto &result = frustumCullingResults.at(id);
            const scene::Camera *camera = key.camera;
            const geometry::Frustum *frustum = nullptr;
            if (key.probe) {
                camera = key.probe->getCamera();
                frustum = camera ? camera->getFrustum() : nullptr;
            } else if (!camera) {
                frustum = nullptr;
            } else if (!key.light) {
                frustum = camera->getFrustum();
            } else if (key.light->getType() == static_cast<uint32_t>(scene::LightType::DIRECTIONAL)) {
                frustum = getBuiltinShadowFrustum(ppl, *camera, static_cast<const scene::DirectionalLight *>(key.light),
                                                  key.lightLevel);
            } else if (key.light->getType() == static_cast<uint32_t>(scene::LightType::SPOT)) {
                frustum = static_cast<const scene::SpotLight *>(key.light)->frustum.get();
            }
            if (!camera || !frustum) continue;
            const FrustumQuery query{*scene, *camera, *frustum, key.castShadow, key.probePass, key.probe, skyboxModel,
                                     sceneData};
            if (octree && octree->isEnabled() && !key.probe) {
                cullWithOctree(query, *octree, octreeResults, result);
            } else {
                cullList(query, result);
            }
        }
    }
}

void SceneCulling::batchLightBoundsCulling() {
    for (const auto &[scene, queries] : lightBoundsCullings) {
        for (const auto &[key, id] : queries.resultIndex) {
            const auto &input = frustumCullingResults.at(key.frustumCullingID);
            auto &output = lightBoundsCullingResults.at(id).instances;
            const scene::Light &light = *key.cullingLight;
            if (!lightCullsAnything(light)) continue;
            for (const scene::Model *model : input) {
                const geometry::AABB *bounds = model->getWorldBounds();
                if (!bounds || meetsLight(light, *bounds)) output.push_back(model);
            }
        }
    }
}

void SceneCulling::fillRenderQueues(const LayoutGraphData &lg) {
    // Looked up by name, so only for a frame that captures a probe: most frames have none.
    uint32_t defaultPhase = NULL_VERTEX;
    bool knowsDefaultPhase = false;
    const auto phaseOfPatched = [&] {
        if (!knowsDefaultPhase) {
            defaultPhase = ProbeHelperQueue::getDefaultId(lg);
            knowsDefaultPhase = true;
        }
        return defaultPhase;
    };
    for (const auto &[key, index] : renderQueueIndex) {
        NativeRenderQueue &queue = renderQueues.at(index);
        const SceneFlags flags = queue.sceneFlags;
        if (!hasFlag(flags, QUEUE_FLAGS)) {
            queue.filled.forget();
            continue;
        }
        const auto &models = key.lightBoundsCullingID == NO_LIGHT_OFFSET
                                 ? frustumCullingResults.at(key.frustumCullingID)
                                 : lightBoundsCullingResults.at(key.lightBoundsCullingID).instances;
        // A probe capture patches its sub-models' shaders every frame: its queue is filled anew.
        const bool capturesProbe = hasFlag(flags, SceneFlags::REFLECTION_PROBE);
        QueueFillRecord &record = queue.filled;
        if (!capturesProbe && record.reuse(queue, key, models)) continue;
        record.begin(queue, key);
        const bool drawsOpaque = hasFlag(flags, SceneFlags::OPAQUE | SceneFlags::MASK);
        const bool drawsBlended = hasFlag(flags, SceneFlags::BLEND);
        for (const scene::Model *model : models) {
            if (capturesProbe) queue.probeQueue.applyMacro(lg, *model, key.queueLayoutID);
            // One depth for all of the model's draws, found when the first needs it.
            float depth = 0;
            bool knowsDepth = false;
            const auto &subModels = model->getSubModels();
            record.addModel(model->priority, static_cast<uint32_t>(subModels.size()));
            for (uint32_t i = 0; i != subModels.size(); ++i) {
                scene::SubModel *subModel = subModels[i].get();
                const bool drawable = subModel && subModel->isDrawable();
                record.addSubModel(subModel ? subModel->getRevision() : 0,
                                   drawable ? static_cast<uint32_t>(subModel->getPasses()->size())
                                            : QueueFillRecord::NOT_DRAWN);
                if (!drawable) continue;
                const uint32_t phase = queue.probeQueue.isPatched(subModel) ? phaseOfPatched() : key.queueLayoutID;
                const auto &passes = *subModel->getPasses();
                for (uint32_t j = 0; j != passes.size(); ++j) {
                    const scene::Pass *pass = passes[j].get();
                    record.addPass(pass);
                    if (!pass || pass->getPhaseID() != phase) continue;
                    const bool blended = anyTargetBlends(*pass);
                    if (blended ? !drawsBlended : !drawsOpaque) continue;
                    if (pass->getBatchingScheme() == BATCHING_INSTANCING) {
                        auto &instancing = blended ? queue.transparentInstancingQueue : queue.opaqueInstancingQueue;
                        instancing.add(*pass, *subModel, j);
                        record.addInstanced(*pass, *subModel, j, blended);
                    } else {
                        if (!knowsDepth) {
                            depth = modelViewDepth(*model, queue.camera);
                            knowsDepth = true;
                            record.setDepth(depth);
                        }
                        auto &draws = blended ? queue.transparentQueue : queue.opaqueQueue;
                        draws.addDraw(*subModel, *pass, j, model->priority, depth);
                        record.addDraw(blended);
                    }
                }
            }
        }
        record.keepAdditions(queue);
        queue.sort();
        record.finish(queue, !capturesProbe);
    }
}

} // namespace ox::render
