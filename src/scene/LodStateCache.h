#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/Ptr.h"
#include "base/RefCounted.h"

namespace ox::scene {

class Camera;
class LODGroup;
class Model;
class RenderScene;

struct LodLevelState {
    int8_t currentLevel{-1};
    int8_t previousLevel{-1};
    bool levelDirty{true};
};

// Which level of each LOD group every tracked camera shows, and from that which LOD models each
// camera sees. A group's models are captured when the group is first processed; later edits of
// its levels reach the cache only by removing and adding the group again. Whatever leaves the
// scene leaves every table here, so no table names a freed object. Reached only through its scene.
class LodStateCache final : public RefCounted {
public:
    explicit LodStateCache(RenderScene *scene) : _scene(scene) {}

    void addCamera(Camera *camera);
    void removeCamera(Camera *camera);
    void addLodGroup(LODGroup *group);
    void removeLodGroup(LODGroup *group);
    void removeModel(Model *model);
    void updateLodState();
    // False for a model of no known group; otherwise true unless marked visible for the camera.
    bool isLodModelCulled(const Camera *camera, const Model *model) const;
    // Whether any model belongs to a known group: without one, isLodModelCulled is false for all.
    bool hasLodModels() const { return !_modelVisibleCameras.empty(); }
    void clearCache();

    bool isTracked(const Camera *camera) const { return _cameraLodStates.count(camera) != 0; }

private:
    using CameraSet = std::unordered_set<const Camera *>;
    using LevelModels = std::unordered_map<uint8_t, std::vector<IntrusivePtr<Model>>>;

    void capture(const LODGroup &group);
    void updateLocked(LODGroup &group);
    void updateUnlocked(LODGroup &group);
    void clearLevel(LevelModels &table, uint8_t level);
    void markLevel(LevelModels &table, uint8_t level, const Camera *camera);
    void markCurrentLevels(const LODGroup &group, LevelModels &table);

    std::unordered_map<const Model *, CameraSet> _modelVisibleCameras;
    std::unordered_map<const Camera *, std::unordered_map<const LODGroup *, LodLevelState>> _cameraLodStates;
    std::vector<IntrusivePtr<LODGroup>> _pendingGroups;
    std::unordered_map<const LODGroup *, LevelModels> _groupLevelModels;
    RenderScene *_scene;
};

} // namespace ox::scene
