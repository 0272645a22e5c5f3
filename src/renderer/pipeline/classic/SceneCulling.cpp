#include "renderer/pipeline/classic/SceneCulling.h"

#include <string>
#include <vector>

#include "base/Debug.h"
#include "core/geometry/AABB.h"
#include "core/geometry/Sphere.h"
#include "core/geometry/Volume.h"
#include "renderer/pipeline/Define.h"
#include "renderer/pipeline/classic/CSMLayers.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/classic/RenderPipeline.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Model.h"
#include "scene/Octree.h"
#include "scene/PunctualLights.h"
#include "scene/RenderScene.h"
#include "scene/Material.h" // Skybox.h holds materials
#include "scene/Skybox.h"

namespace ox::pipeline {

namespace {

constexpr uint32_t SKYBOX_MISSING = 15100; // the camera clears with the skybox alone, there is none
constexpr uint32_t CSM_OPTIMIZATION_REMOVE_DUPLICATES = 2;

bool isVisible(const scene::Model &model, uint32_t visibility) {
    if (model.node) {
        const uint32_t layer = model.node->getLayer();
        if ((layer & visibility) == layer) return true;
    }
    return (model.visFlags & visibility) != 0;
}

scene::RenderScene *renderSceneOf(const scene::Camera *camera) {
    return camera ? dynamic_cast<scene::RenderScene *>(camera->scene) : nullptr;
}

// Whether the model is drawn for the camera at all: enabled and not dropped by level of detail.
bool isCandidate(const scene::RenderScene &scene, const scene::Camera &camera, const scene::Model &model) {
    return model.enabled && !scene.isCulledByLod(&camera, &model);
}

// Casters enter both shadow lists whatever the camera sees.
void addCaster(CSMLayers *layers, const scene::Model &model, const scene::Camera &camera) {
    if (!layers || !model.castShadow) return;
    layers->addCastShadowObject(genRenderObject(&model, &camera));
    layers->addLayerObject(genRenderObject(&model, &camera));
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

void cullBruteForce(PipelineSceneData &data, CSMLayers *layers, const scene::RenderScene &scene,
                    const scene::Camera &camera) {
    const geometry::Frustum &frustum = *camera.getFrustum();
    for (const auto &model : scene.getModels()) {
        if (!model || !isCandidate(scene, camera, *model)) continue;
        addCaster(layers, *model, camera);
        if (!isVisible(*model, camera.visibility)) continue;
        const geometry::AABB *bounds = model->getWorldBounds();
        if (!bounds || bounds->aabbFrustum(frustum)) data.addRenderObject(genRenderObject(model, &camera));
    }
}

void cullWithOctree(PipelineSceneData &data, CSMLayers *layers, const scene::RenderScene &scene,
                    const scene::Camera &camera, const scene::Octree &octree) {
    const scene::Skybox *skybox = data.getSkybox();
    const scene::Model *skyboxModel = skybox ? skybox->getModel() : nullptr;
    const auto &models = scene.getModels();
    for (const auto &model : models) {
        if (!model || !isCandidate(scene, camera, *model)) continue;
        addCaster(layers, *model, camera);
        // Models with world bounds are the octree's to find.
        if (isVisible(*model, camera.visibility) && !model->getWorldBounds() && model != skyboxModel) {
            data.addRenderObject(genRenderObject(model, &camera));
        }
    }
    std::vector<scene::Model *> found;
    if (models.size() >= 4) found.reserve(models.size() / 4);
    octree.queryVisibility(&camera, *camera.getFrustum(), false, found);
    for (const scene::Model *model : found) {
        if (!scene.isCulledByLod(&camera, model)) data.addRenderObject(genRenderObject(model, &camera));
    }
}

} // namespace

RenderObject genRenderObject(const scene::Model *model, const scene::Camera *camera) {
    float depth = 0.0F;
    if (model && model->node && camera) {
        Node *transform = model->transform ? model->transform.get() : model->node.get();
        const geometry::AABB *bounds = model->getWorldBounds();
        const Vec3 &point = bounds ? bounds->center : transform->getWorldPosition();
        depth = (point - camera->position).dot(camera->forward);
    }
    return {depth, model};
}

void sceneCulling(const RenderPipeline *pipeline, scene::Camera *camera) {
    PipelineSceneData *data = pipeline ? pipeline->getPipelineSceneData() : nullptr;
    const scene::RenderScene *scene = renderSceneOf(camera);
    if (!data || !scene || !camera->getFrustum()) return;
    CSMLayers *layers = data->getCSMLayers();
    // The cascades' light cameras are not computed yet: the layers keep what they hold.

    data->clearRenderObjects();
    if (layers) {
        layers->clearCastShadowObjects();
        layers->clearLayerObjects();
    }
    addSkybox(*data, *camera);

    const scene::Octree *octree = scene->getOctree();
    if (octree && octree->isEnabled()) {
        cullWithOctree(*data, layers, *scene, *camera, *octree);
    } else {
        cullBruteForce(*data, layers, *scene, *camera);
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
    const scene::RenderScene *scene = renderSceneOf(camera);
    const scene::DirectionalLight *mainLight = scene ? scene->getMainLight() : nullptr;
    const bool removeInside = mainLight && layer->getLevel() < mainLight->csmLevel &&
                              mainLight->csmOptimizationMode == CSM_OPTIMIZATION_REMOVE_DUPLICATES;
    const geometry::Frustum &validFrustum = layer->getValidFrustum();

    layer->clearShadowObjects();
    // Kept entries move down in place, so later layers see them in the same order.
    RenderObjectList &objects = layers->getLayerObjects();
    size_t kept = 0;
    for (const RenderObject &object : objects) {
        const scene::Model *model = object.model;
        const geometry::AABB *bounds = model ? model->getWorldBounds() : nullptr;
        const bool usable = model && model->enabled && model->node && isVisible(*model, camera->visibility) &&
                            bounds && model->castShadow;
        if (!usable) continue;
        if (bounds->aabbFrustum(validFrustum)) {
            layer->addShadowObject(genRenderObject(model, camera));
            if (removeInside && geometry::aabbFrustumCompletelyInside(*bounds, validFrustum)) continue;
        }
        objects[kept++] = object;
    }
    objects.resize(kept);
}

} // namespace ox::pipeline
