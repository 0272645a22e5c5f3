#include "renderer/pipeline/classic/SceneCulling.h"

#include <algorithm>
#include <array>
#include <bit>
#include <string>
#include <vector>

#include "base/Debug.h"
#include "core/geometry/AABB.h"
#include "core/geometry/PackedFrustum.h"
#include "core/geometry/Sphere.h"
#include "core/geometry/Volume.h"
#include "shading/layouts/Define.h"
#include "renderer/pipeline/classic/CSMLayers.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/classic/RenderPipeline.h"
#include "renderer/pipeline/classic/SceneViewRecord.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Model.h"
#include "scene/Octree.h"
#include "scene/PunctualLights.h"
#include "scene/RenderScene.h"
#include "scene/Shadows.h"
#include "scene/Material.h" // Skybox.h holds materials
#include "scene/Skybox.h"

namespace ox::pipeline {

namespace {

constexpr uint32_t SKYBOX_MISSING = 15100; // the camera clears with the skybox alone, there is none
constexpr uint32_t CSM_OPTIMIZATION_REMOVE_DUPLICATES = 2;

scene::RenderScene *renderSceneOf(const scene::Camera *camera) {
    return camera ? dynamic_cast<scene::RenderScene *>(camera->scene) : nullptr;
}

// Whether the model is drawn for the camera at all: enabled and not dropped by level of detail
// (`lod`: the scene has models of a level-of-detail group).
bool isCandidate(const scene::RenderScene &scene, bool lod, const scene::Camera &camera, const scene::Model &model) {
    return model.enabled && !(lod && scene.isCulledByLod(&camera, &model));
}

// The model and its depth along the camera's forward axis: its world box's centre, else its
// transform's position; 0 without a node.
[[gnu::always_inline]] inline RenderObject renderObjectOf(const scene::Model &model, const scene::Camera &camera) {
    if (!model.node) return {0.0F, &model};
    const geometry::AABB *bounds = model.getWorldBounds();
    Node *transform = model.transform ? model.transform.get() : model.node.get();
    const Vec3 &point = bounds ? bounds->center : transform->getWorldPosition();
    return {(point - camera.position).dot(camera.forward), &model};
}

// Casters enter both shadow lists whatever the camera sees.
void addCaster(CSMLayers &layers, const RenderObject &object) {
    layers.addCastShadowObject(object);
    layers.addLayerObject(object);
}

void addSkybox(PipelineSceneData &data, const scene::Camera &camera) {
    const auto clearFlag = static_cast<uint32_t>(camera.clearFlag);
    if ((clearFlag & skyboxFlag) == 0) return;
    const scene::Skybox *skybox = data.getSkybox();
    if (skybox && skybox->isEnabled() && skybox->getModel()) {
        data.addRenderObject(genRenderObject(skybox->getModel(), &camera));
    } else if (clearFlag == skyboxFlag) {
        debug::warnID(SKYBOX_MISSING, camera.name);
    }
}

// `recording`, when given, takes down what each model came to.
void cullBruteForce(PipelineSceneData &data, CSMLayers *layers, const scene::RenderScene &scene,
                    const scene::Camera &camera, SceneViewRecord *recording) {
    geometry::withPackedFrustum([&]<typename Packed>() {
        const Packed frustum(*camera.getFrustum());
        const bool lod = scene.hasLodModels();
        // Read once: the lists' stores in the loop could alias them, which would have every
        // model read them again.
        const IntrusivePtr<scene::Model> *models = scene.getModels().data();
        const size_t count = scene.getModels().size();
        const bool castsToLayers = layers != nullptr;
        for (size_t i = 0; i < count; ++i) {
            prefetchModelsAhead(i, count, [&](size_t k) { return models[k].get(); });
            const scene::Model *model = models[i].get();
            if (!model || !isCandidate(scene, lod, camera, *model)) {
                if (recording) [[unlikely]] recording->addModel(model, 0);
                continue;
            }
            const bool casts = castsToLayers && model->castShadow;
            const geometry::AABB *bounds = model->getWorldBounds();
            const bool seen = isModelVisible(*model, camera.visibility) && (!bounds || frustum.touches(*bounds));
            if (!casts && !seen) {
                if (recording) [[unlikely]] recording->addModel(model, 0);
                continue;
            }
            // One depth serves every list the model enters.
            const RenderObject object = renderObjectOf(*model, camera);
            if (casts) addCaster(*layers, object);
            if (seen) data.addRenderObject(object);
            if (recording) [[unlikely]] {
                recording->addModel(model, (seen ? SceneViewRecord::SEEN : 0) | (casts ? SceneViewRecord::CASTS : 0));
            }
        }
    });
}

void cullWithOctree(PipelineSceneData &data, CSMLayers *layers, const scene::RenderScene &scene,
                    const scene::Camera &camera, const scene::Octree &octree) {
    const scene::Skybox *skybox = data.getSkybox();
    const scene::Model *skyboxModel = skybox ? skybox->getModel() : nullptr;
    const bool lod = scene.hasLodModels();
    const auto &models = scene.getModels();
    for (size_t i = 0; i < models.size(); ++i) {
        prefetchModelsAhead(i, models.size(), [&](size_t k) { return models[k].get(); });
        const scene::Model *model = models[i].get();
        if (!model || !isCandidate(scene, lod, camera, *model)) continue;
        const bool casts = layers && model->castShadow;
        // Models with world bounds are the octree's to find.
        const bool seen =
            isModelVisible(*model, camera.visibility) && !model->getWorldBounds() && model != skyboxModel;
        if (!casts && !seen) continue;
        const RenderObject object = renderObjectOf(*model, camera);
        if (casts) addCaster(*layers, object);
        if (seen) data.addRenderObject(object);
    }
    std::vector<scene::Model *> found;
    if (models.size() >= 4) found.reserve(models.size() / 4);
    octree.queryVisibility(&camera, *camera.getFrustum(), false, found);
    for (const scene::Model *model : found) {
        if (!scene.isCulledByLod(&camera, model)) data.addRenderObject(genRenderObject(model, &camera));
    }
}

// A layer before the light's last cascade leaves out of the later ones the casters wholly inside it.
bool removesInside(const scene::DirectionalLight *mainLight, const ShadowTransformInfo &layer) {
    return mainLight && layer.getLevel() < mainLight->csmLevel &&
           mainLight->csmOptimizationMode == CSM_OPTIMIZATION_REMOVE_DUPLICATES;
}

struct LayerTarget {
    ShadowTransformInfo *layer;
    bool removeInside;
};

// What the targets' culling reads besides the layer objects: each target's level, removal and
// planes, as bits.
LayerCullRecord::Key describeTargets(const LayerTarget *targets, size_t count) {
    static_assert(LayerCullRecord::KEY_WORDS == 1 + CSMLayers::LEVEL_COUNT * 25);
    LayerCullRecord::Key key{};
    size_t at = 0;
    key[at++] = static_cast<uint32_t>(count);
    for (size_t t = 0; t < count; ++t) {
        key[at++] = targets[t].layer->getLevel() | (targets[t].removeInside ? 1U << 31U : 0U);
        const geometry::Frustum &frustum = targets[t].layer->getValidFrustum();
        for (int i = 0; i < 6; ++i) {
            const geometry::Plane &plane = frustum.plane(i);
            for (const float value : {plane.n.x, plane.n.y, plane.n.z, plane.d}) key[at++] = std::bit_cast<uint32_t>(value);
        }
    }
    return key;
}

// The targets, in order, each take the usable layer objects their frustum touches, as many calls
// one layer at a time would: a caster wholly inside a target that removes those goes to none after
// it, and the layer objects keep, in place and in order, the usable casters no target removed.
// Each caster is read once for all targets.
void cullLayerObjects(CSMLayers &layers, const scene::Camera &camera, const LayerTarget *targets, size_t count,
                      uint32_t removingInside) {
    geometry::withPackedFrustum([&]<typename Packed>() {
        std::array<const geometry::Frustum *, CSMLayers::LEVEL_COUNT> frustums{};
        for (size_t t = 0; t < count; ++t) frustums[t] = &targets[t].layer->getValidFrustum();
        const typename Packed::Group group(frustums.data(), static_cast<int>(count));
        RenderObjectList &objects = layers.getLayerObjects();
        size_t kept = 0;
        for (size_t i = 0; i < objects.size(); ++i) {
            prefetchModelsAhead(i, objects.size(), [&](size_t k) { return objects[k].model; });
            const RenderObject object = objects[i];
            const scene::Model *model = object.model;
            const geometry::AABB *bounds = model ? model->getWorldBounds() : nullptr;
            const bool usable = model && model->enabled && model->node && isModelVisible(*model, camera.visibility) &&
                                bounds && model->castShadow;
            if (!usable) continue;
            const geometry::GroupOverlap overlap = group.overlap(*bounds);
            // The targets in order up to the first that holds it whole and removes what it holds.
            const uint32_t removedBy = overlap.touching & overlap.containing & removingInside;
            uint32_t reached = overlap.touching;
            if (removedBy) reached &= (2U << std::countr_zero(removedBy)) - 1;
            for (uint32_t left = reached; left != 0; left &= left - 1) {
                targets[std::countr_zero(left)].layer->addShadowObject(renderObjectOf(*model, camera));
            }
            if (!removedBy) objects[kept++] = object;
        }
        objects.resize(kept);
    });
}

// cullLayerObjects, or what it made last time when the layer objects are the same recording's
// casters, unchanged, the camera is the same and the targets stand as they did: in a scene that
// stands still the cascades' lists are copied instead of culled again.
void cullIntoLayers(CSMLayers &layers, const scene::Camera &camera, const LayerTarget *targets, size_t count) {
    static_assert(CSMLayers::LEVEL_COUNT <= geometry::FRUSTUM_GROUP_SIZE);
    count = std::min<size_t>(count, CSMLayers::LEVEL_COUNT);
    uint32_t removingInside = 0;
    for (size_t t = 0; t < count; ++t) {
        targets[t].layer->clearShadowObjects();
        if (targets[t].removeInside) removingInside |= 1U << t;
    }
    const uint64_t source = layers.getLayerObjectsSource();
    // Thinned from here on: a second culling of the same frame starts from what this one left.
    layers.setLayerObjectsSource(0);
    LayerCullRecord &record = layers.getLayerCullRecord();
    const LayerCullRecord::Key key = describeTargets(targets, count);
    if (source != 0 && record.source == source && record.camera == &camera && record.key == key) {
        for (size_t t = 0; t < count; ++t) {
            targets[t].layer->copyShadowObjects(record.shadowObjects[t]);
            targets[t].layer->setShadowObjectsSource(source, record.stamps[t]);
        }
        layers.getLayerObjects() = record.layerObjects;
        return;
    }
    cullLayerObjects(layers, camera, targets, count, removingInside);
    record.source = source;
    if (source == 0) return;
    record.camera = &camera;
    record.key = key;
    record.shadowObjects.resize(count);
    record.stamps.resize(count);
    static uint64_t lastStamp = 0;
    for (size_t t = 0; t < count; ++t) {
        record.shadowObjects[t] = targets[t].layer->getShadowObjects();
        record.stamps[t] = ++lastStamp;
        targets[t].layer->setShadowObjectsSource(source, record.stamps[t]);
    }
    record.layerObjects = layers.getLayerObjects();
}

} // namespace

const scene::DirectionalLight *mainLightOf(const scene::Camera *camera) {
    const scene::RenderScene *scene = renderSceneOf(camera);
    return scene ? scene->getMainLight() : nullptr;
}

RenderObject genRenderObject(const scene::Model *model, const scene::Camera *camera) {
    if (!model || !camera) return {0.0F, model};
    return renderObjectOf(*model, *camera);
}

void sceneCulling(const RenderPipeline *pipeline, scene::Camera *camera) {
    PipelineSceneData *data = pipeline ? pipeline->getPipelineSceneData() : nullptr;
    const scene::RenderScene *scene = renderSceneOf(camera);
    if (!data || !scene || !camera->getFrustum()) return;
    CSMLayers *layers = data->getCSMLayers();
    const scene::Shadows *shadows = data->getShadows();
    const scene::DirectionalLight *mainLight = scene->getMainLight();
    if (layers && shadows && shadows->enabled && shadows->type == scene::ShadowType::SHADOW_MAP && mainLight &&
        mainLight->node) {
        layers->update(data, camera);
    }

    const scene::Octree *octree = scene->getOctree();
    const bool byOctree = octree && octree->isEnabled();
    const bool castsToLayers = layers != nullptr;
    // A scene that reads as it did keeps its lists; the octree's and level of detail's own state
    // is not in the record, so scenes with them are culled every frame.
    SceneViewRecord &record = data->getSceneViewRecord();
    if (byOctree || scene->hasLodModels()) {
        record.forget();
    } else if (record.matches(*scene, *camera, *data, castsToLayers)) {
        if (layers) {
            // The shadow layers thin their list as they cull: both are filled again.
            layers->clearCastShadowObjects();
            layers->clearLayerObjects();
            for (const RenderObject &caster : record.casters()) addCaster(*layers, caster);
            layers->setListsSource(record.generation());
        }
        data->confirmRenderObjects();
        return;
    }

    data->clearRenderObjects();
    if (layers) {
        layers->clearCastShadowObjects();
        layers->clearLayerObjects();
    }
    addSkybox(*data, *camera);

    if (byOctree) {
        cullWithOctree(*data, layers, *scene, *camera, *octree);
        return;
    }
    SceneViewRecord *recording = nullptr;
    if (!scene->hasLodModels() && record.shouldRecord()) {
        record.begin(*scene, *camera, *data, castsToLayers);
        recording = &record;
    }
    cullBruteForce(*data, layers, *scene, *camera, recording);
    if (recording) {
        static const RenderObjectList noCasters;
        record.finish(*data, layers ? layers->getCastShadowObjects() : noCasters);
        if (layers && record.valid()) layers->setListsSource(record.generation());
    }
}

void validPunctualLightsCulling(const RenderPipeline *pipeline, const scene::Camera *camera) {
    PipelineSceneData *data = pipeline ? pipeline->getPipelineSceneData() : nullptr;
    const scene::RenderScene *scene = renderSceneOf(camera);
    if (!data) return;
    data->clearValidPunctualLights();
    if (!scene || !camera->getFrustum()) return;
    const geometry::Frustum &frustum = *camera->getFrustum();

    auto addReaching = [&](const auto &lights) {
        for (const auto &light : lights) {
            if (!light || light->baked) continue;
            const geometry::Sphere sphere(light->position.x, light->position.y, light->position.z, light->range);
            if (sphere.sphereFrustum(frustum)) data->addValidPunctualLight(light);
        }
    };
    addReaching(scene->getSpotLights());
    addReaching(scene->getSphereLights());
    addReaching(scene->getPointLights());

    for (const auto &light : scene->getRangedDirLights()) {
        if (!light || light->baked || !light->node) continue;
        light->node->updateWorldTransform();
        const geometry::AABB unit(0.0F, 0.0F, 0.0F, 0.5F, 0.5F, 0.5F);
        geometry::AABB box;
        unit.transform(light->node->getWorldMatrix(), &box);
        if (box.aabbFrustum(frustum)) data->addValidPunctualLight(light);
    }
}

void shadowCulling(const RenderPipeline *pipeline, const scene::Camera *camera, ShadowTransformInfo *layer) {
    PipelineSceneData *data = pipeline ? pipeline->getPipelineSceneData() : nullptr;
    CSMLayers *layers = data ? data->getCSMLayers() : nullptr;
    if (!layers || !layer || !camera) return;
    const LayerTarget target{layer, removesInside(mainLightOf(camera), *layer)};
    cullIntoLayers(*layers, *camera, &target, 1);
}

void cascadeShadowCulling(const RenderPipeline *pipeline, const scene::Camera *camera, uint32_t level) {
    PipelineSceneData *data = pipeline ? pipeline->getPipelineSceneData() : nullptr;
    CSMLayers *layers = data ? data->getCSMLayers() : nullptr;
    if (!layers || !camera || !layers->getLayer(level) || layers->isCascadeCulled(level, camera)) return;
    const scene::DirectionalLight *mainLight = mainLightOf(camera);
    // The cascades the shadow flow draws after this one, as it draws them: in level order.
    const uint32_t drawn = mainLight ? CSMLayers::levelCount(*mainLight, data->isCsmSupported()) : 0;
    std::array<LayerTarget, CSMLayers::LEVEL_COUNT> targets{};
    size_t count = 0;
    for (uint32_t l = level; l < std::max(drawn, level + 1); ++l) {
        ShadowTransformInfo *layer = layers->getLayer(l);
        if (!layer || layers->isCascadeCulled(l, camera)) continue;
        targets[count++] = {layer, removesInside(mainLight, *layer)};
    }
    cullIntoLayers(*layers, *camera, targets.data(), count);
    for (size_t i = 0; i < count; ++i) layers->markCascadeCulled(targets[i].layer->getLevel(), camera);
}

} // namespace ox::pipeline
