#include "scene/RenderScene.h"

#include <algorithm>

#include "base/Log.h"
#include "base/StableWalk.h"
#include "core/Root.h"
#include "scene/Camera.h"
#include "scene/DrawBatch2D.h"
#include "scene/LODGroup.h"
#include "scene/LodStateCache.h"
#include "scene/Model.h"
#include "scene/Octree.h"
#include "scene/PunctualLights.h"

namespace ox::scene {
namespace {

// Erases the first entry naming the item, keeping the order of the rest, and hands it back (null
// when absent) so it stays alive while the caller detaches it.
template <typename T, typename U>
IntrusivePtr<T> takeFirst(std::vector<IntrusivePtr<T>> &list, const U *item) {
    auto found = std::find_if(list.begin(), list.end(), [&](const auto &entry) {
        return static_cast<const U *>(entry.get()) == item;
    });
    if (found == list.end()) return nullptr;
    IntrusivePtr<T> taken = *found;
    list.erase(found);
    return taken;
}

template <typename T, typename U>
IntrusivePtr<T> takeOrWarn(std::vector<IntrusivePtr<T>> &list, const U *item, const char *message) {
    IntrusivePtr<T> taken = takeFirst(list, item);
    if (!taken) OX_LOGW("%s", message);
    return taken;
}

// The punctual kinds: a listed light names its scene, so that the root can take a light it destroys
// out of it.
template <typename T>
void attachAndList(RenderScene *scene, std::vector<IntrusivePtr<T>> &lights, T *light) {
    if (!light) return;
    light->attachToScene(scene);
    lights.emplace_back(light);
}

template <typename T>
void unlistAndDetach(std::vector<IntrusivePtr<T>> &lights, const services::Light *light, const char *message) {
    if (auto taken = takeOrWarn(lights, light, message)) taken->detachFromScene();
}

template <typename T>
void detachAll(std::vector<IntrusivePtr<T>> &lights) {
    for (const auto &light : lights) light->detachFromScene();
    lights.clear();
}

} // namespace

RenderScene::RenderScene() = default;
// Whatever outlives the scene must not keep naming it.
RenderScene::~RenderScene() {
    const auto release = [this](auto &list) {
        for (const auto &entry : list) {
            if (entry->scene == this) entry->detachFromScene();
        }
    };
    release(_models);
    release(_cameras);
    release(_directionalLights);
    release(_lodGroups);
    release(_sphereLights);
    release(_spotLights);
    release(_pointLights);
    release(_rangedDirLights);
}

bool RenderScene::initialize(const services::RenderSceneInfo &info) {
    _destroyed = false;
    _name = info.name;
    _lodStateCache = new LodStateCache(this);
    return true;
}

void RenderScene::activate() {
    Root *root = Root::getInstance();
    render::PipelineRuntime *pipeline = root ? root->getPipeline() : nullptr;
    services::PipelineSceneData *data = pipeline ? pipeline->getPipelineSceneData() : nullptr;
    _octree = data ? data->getOctree() : nullptr;
    _octreeAlive = _octree ? _octree->getLifeToken() : std::weak_ptr<const void>();
}

Octree *RenderScene::getOctree() const { return _octreeAlive.expired() ? nullptr : _octree; }

Octree *RenderScene::enabledOctree() const {
    Octree *octree = getOctree();
    return octree && octree->isEnabled() ? octree : nullptr;
}

// A model listed in the octree leaves it even while the octree is disabled: a disabled octree
// keeps its entries and would otherwise name a model the scene let go.
void RenderScene::leaveOctree(Model &model) {
    if (Octree *octree = getOctree(); octree && model.octreeNode) octree->remove(&model);
}

void RenderScene::update(uint32_t stamp) {
    if (_mainLight) _mainLight->update();
    // Kind by kind in this fixed order: sphere, spot, point, ranged directional.
    const auto updateAll = [](const auto &lights) {
        for (const auto &light : lights) light->update();
    };
    updateAll(_sphereLights);
    updateAll(_spotLights);
    updateAll(_pointLights);
    updateAll(_rangedDirLights);
    // A model of script type runs script in its updates, which may add or remove models or end
    // the scene.
    walkStable(_models, [this](const Model &model) { return model.scene == this; }, [stamp](Model &model) {
        if (!model.enabled) return;
        model.updateTransform(stamp);
        model.updateUBOs(stamp);
        model.updateOctree();
    });
    if (_lodStateCache) _lodStateCache->updateLodState();
}

void RenderScene::destroy() {
    _destroyed = true;
    removeCameras();
    removeSphereLights();
    removeSpotLights();
    removePointLights();
    removeLODGroups();
    removeModels();
    if (_lodStateCache) _lodStateCache->clearCache();
}

void RenderScene::setMainLight(DirectionalLight *light) {
    _mainLight = light;
    if (light) light->activate();
}

void RenderScene::unsetMainLight(const DirectionalLight *light) {
    if (light != _mainLight.get()) return;
    if (_directionalLights.empty()) {
        _mainLight = nullptr;
        return;
    }
    _mainLight = _directionalLights.back();
    _mainLight->activate();
    if (Node *node = _mainLight->getNode()) node->setChangedFlags(node->getChangedFlags() | static_cast<uint32_t>(TransformBit::ROTATION));
}

void RenderScene::addCamera(Camera *camera) {
    if (!camera) return;
    camera->attachToScene(this);
    _cameras.emplace_back(camera);
    if (_lodStateCache) _lodStateCache->addCamera(camera);
}

void RenderScene::removeCamera(Camera *camera) {
    IntrusivePtr<Camera> taken = takeFirst(_cameras, camera);
    if (!taken) return;
    if (_lodStateCache) _lodStateCache->removeCamera(camera);
    camera->detachFromScene();
}

void RenderScene::removeCameras() {
    for (const auto &camera : _cameras) {
        if (_lodStateCache) _lodStateCache->removeCamera(camera.get());
        camera->detachFromScene();
        camera->destroy();
    }
    _cameras.clear();
}

void RenderScene::addDirectionalLight(DirectionalLight *light) {
    if (!light) return;
    light->attachToScene(this);
    _directionalLights.emplace_back(light);
}

void RenderScene::removeDirectionalLight(services::Light *light) {
    if (IntrusivePtr<DirectionalLight> taken = takeFirst(_directionalLights, light)) taken->detachFromScene();
}

void RenderScene::addSphereLight(SphereLight *light) { attachAndList(this, _sphereLights, light); }

void RenderScene::removeSphereLight(services::Light *light) {
    unlistAndDetach(_sphereLights, light, "Try to remove invalid sphere light.");
}

void RenderScene::removeSphereLights() { detachAll(_sphereLights); }

void RenderScene::addSpotLight(SpotLight *light) { attachAndList(this, _spotLights, light); }

void RenderScene::removeSpotLight(services::Light *light) {
    unlistAndDetach(_spotLights, light, "Try to remove invalid spot light.");
}

void RenderScene::removeSpotLights() { detachAll(_spotLights); }

void RenderScene::addPointLight(PointLight *light) { attachAndList(this, _pointLights, light); }

void RenderScene::removePointLight(services::Light *light) {
    unlistAndDetach(_pointLights, light, "Try to remove invalid point light.");
}

void RenderScene::removePointLights() { detachAll(_pointLights); }

void RenderScene::addRangedDirLight(RangedDirectionalLight *light) { attachAndList(this, _rangedDirLights, light); }

void RenderScene::removeRangedDirLight(services::Light *light) {
    unlistAndDetach(_rangedDirLights, light, "Try to remove invalid ranged directional light.");
}

void RenderScene::removeRangedDirLights() { detachAll(_rangedDirLights); }

void RenderScene::addModel(Model *model) {
    if (!model) return;
    model->attachToScene(this);
    _models.emplace_back(model);
    if (Octree *octree = enabledOctree()) octree->insert(model);
}

void RenderScene::removeModel(services::Model *model) {
    IntrusivePtr<Model> taken = takeOrWarn(_models, model, "Try to remove invalid model.");
    if (!taken) return;
    leaveOctree(*taken);
    if (_lodStateCache) _lodStateCache->removeModel(taken.get());
    taken->detachFromScene();
}

void RenderScene::removeModels() {
    for (const auto &model : _models) {
        leaveOctree(*model);
        if (_lodStateCache) _lodStateCache->removeModel(model.get());
        model->detachFromScene();
        model->destroy();
    }
    _models.clear();
}

void RenderScene::addLODGroup(LODGroup *group) {
    if (!group) return;
    group->attachToScene(this);
    _lodGroups.emplace_back(group);
    if (_lodStateCache) _lodStateCache->addLodGroup(group);
}

void RenderScene::removeLODGroup(LODGroup *group) {
    IntrusivePtr<LODGroup> taken = takeOrWarn(_lodGroups, group, "Try to remove invalid LODGroup.");
    if (!taken) return;
    if (_lodStateCache) _lodStateCache->removeLodGroup(group);
    group->detachFromScene();
}

void RenderScene::removeLODGroups() {
    for (const auto &group : _lodGroups) {
        if (_lodStateCache) _lodStateCache->removeLodGroup(group.get());
        group->detachFromScene();
    }
    _lodGroups.clear();
}

void RenderScene::removeBatch(DrawBatch2D *batch) {
    auto found = std::find(_batches.begin(), _batches.end(), batch);
    OX_WARN_FAIL_IF(found == _batches.end(), , "Try to remove invalid DrawBatch2D.");
    _batches.erase(found);
}

// Models call back with themselves; a model of another kind has no place in this octree.
void RenderScene::updateOctree(services::Model *model) {
    Octree *octree = enabledOctree();
    if (auto *own = dynamic_cast<Model *>(model); octree && own) octree->update(own);
}

void RenderScene::onGlobalPipelineStateChanged() {
    for (const auto &model : _models) model->onGlobalPipelineStateChanged();
}

void RenderScene::clearAllSHUBOs() {
    for (const auto &model : _models) model->clearSHUBOs();
}

void RenderScene::resetAllTetraIndices() {
    for (const auto &model : _models) model->tetrahedronIndex = -1;
}

bool RenderScene::isCulledByLod(const Camera *camera, const Model *model) const {
    return _lodStateCache && _lodStateCache->isLodModelCulled(camera, model);
}

bool RenderScene::hasLodModels() const { return _lodStateCache && _lodStateCache->hasLodModels(); }

} // namespace ox::scene
