#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Ptr.h"
#include "core/RenderServices.h"

namespace ox::scene {

class Camera;
class DirectionalLight;
class DrawBatch2D;
class LODGroup;
class LodStateCache;
class Model;
class Octree;
class PointLight;
class RangedDirectionalLight;
class SphereLight;
class SpotLight;

// The render side of one scene: its models, cameras, lights, LOD groups and this frame's 2D
// batches, in insertion order, plus the octree of the pipeline scene data that was active when
// the scene was activated. The root updates it once a frame; culling reads its lists and asks
// isCulledByLod. Main thread only.
class RenderScene final : public services::RenderScene {
public:
    RenderScene();
    ~RenderScene() override;
    RenderScene(const RenderScene &) = delete;
    RenderScene &operator=(const RenderScene &) = delete;

    bool initialize(const services::RenderSceneInfo &info) override;
    void activate() override;
    void update(uint32_t stamp) override;
    void destroy() override;

    uint64_t generateModelId() { return _modelIdCounter++; }
    DirectionalLight *getMainLight() const { return _mainLight.get(); }
    void setMainLight(DirectionalLight *light);
    void unsetMainLight(const DirectionalLight *light);
    // Null once the octree's owner has let it go.
    Octree *getOctree() const;

    // Adding none (null) changes nothing; removing one not listed warns.
    void addCamera(Camera *camera);
    void removeCamera(Camera *camera);
    void removeCameras();
    void addDirectionalLight(DirectionalLight *light);
    void removeDirectionalLight(services::Light *light) override;
    void addSphereLight(SphereLight *light);
    void removeSphereLight(services::Light *light) override;
    void removeSphereLights();
    void addSpotLight(SpotLight *light);
    void removeSpotLight(services::Light *light) override;
    void removeSpotLights();
    void addPointLight(PointLight *light);
    void removePointLight(services::Light *light) override;
    void removePointLights();
    void addRangedDirLight(RangedDirectionalLight *light);
    void removeRangedDirLight(services::Light *light) override;
    void removeRangedDirLights();
    void addModel(Model *model);
    void removeModel(services::Model *model) override;
    void removeModels();
    void addLODGroup(LODGroup *group);
    void removeLODGroup(LODGroup *group);
    void removeLODGroups();
    void addBatch(DrawBatch2D *batch) { _batches.push_back(batch); }
    void removeBatch(DrawBatch2D *batch);
    void removeBatches() override { _batches.clear(); }

    void updateOctree(services::Model *model) override;
    void onGlobalPipelineStateChanged() override;
    void clearAllSHUBOs() override;
    void resetAllTetraIndices() override;
    bool isCulledByLod(const Camera *camera, const Model *model) const;
    // False when isCulledByLod is false for every model, so a walk over all of them asks once.
    bool hasLodModels() const;

    const std::string &getName() const { return _name; }
    // Destroyed and not initialised again: what still names the scene draws nothing of it.
    bool isDestroyed() const { return _destroyed; }
    LodStateCache *getLodStateCache() const { return _lodStateCache.get(); }
    const std::vector<IntrusivePtr<Model>> &getModels() const { return _models; }
    const std::vector<IntrusivePtr<Camera>> &getCameras() const { return _cameras; }
    const std::vector<IntrusivePtr<DirectionalLight>> &getDirectionalLights() const { return _directionalLights; }
    const std::vector<IntrusivePtr<LODGroup>> &getLodGroups() const { return _lodGroups; }
    const std::vector<IntrusivePtr<SphereLight>> &getSphereLights() const { return _sphereLights; }
    const std::vector<IntrusivePtr<SpotLight>> &getSpotLights() const { return _spotLights; }
    const std::vector<IntrusivePtr<PointLight>> &getPointLights() const { return _pointLights; }
    const std::vector<IntrusivePtr<RangedDirectionalLight>> &getRangedDirLights() const { return _rangedDirLights; }
    const std::vector<DrawBatch2D *> &getBatches() const { return _batches; }

private:
    // The octree while it is usable: set, its owner alive, and enabled.
    Octree *enabledOctree() const;
    void leaveOctree(Model &model);

    std::string _name;
    uint64_t _modelIdCounter{0};
    IntrusivePtr<DirectionalLight> _mainLight;
    IntrusivePtr<LodStateCache> _lodStateCache;
    std::vector<IntrusivePtr<Model>> _models;
    std::vector<IntrusivePtr<Camera>> _cameras;
    std::vector<IntrusivePtr<DirectionalLight>> _directionalLights;
    std::vector<IntrusivePtr<LODGroup>> _lodGroups;
    std::vector<IntrusivePtr<SphereLight>> _sphereLights;
    std::vector<IntrusivePtr<SpotLight>> _spotLights;
    std::vector<IntrusivePtr<PointLight>> _pointLights;
    std::vector<IntrusivePtr<RangedDirectionalLight>> _rangedDirLights;
    std::vector<DrawBatch2D *> _batches;
    Octree *_octree{nullptr};
    std::weak_ptr<const void> _octreeAlive;
    bool _destroyed{false};
};

} // namespace ox::scene
