#include "scene/LodStateCache.h"

#include <algorithm>

#include "scene/Camera.h"
#include "scene/LODGroup.h"
#include "scene/Model.h"
#include "scene/RenderScene.h"

namespace ox::scene {
namespace {

bool changedThisFrame(const Node *node) { return node && node->getChangedFlags() != 0; }

// A group without a node has no layer bits to miss.
bool layerVisible(const LODGroup &group, const Camera &camera) {
    const uint32_t layer = group.node ? group.node->getLayer() : 0;
    return (layer & camera.visibility) == layer;
}

bool isActive(const Model &model) { return model.node && model.node->isActive(); }

} // namespace

void LodStateCache::addCamera(Camera *camera) {
    if (_cameraLodStates.count(camera) != 0) return;
    const auto &groups = _scene->getLodGroups();
    if (std::any_of(groups.begin(), groups.end(), [&](const auto &g) { return layerVisible(*g, *camera); })) {
        _cameraLodStates[camera];
    }
}

void LodStateCache::removeCamera(Camera *camera) {
    _cameraLodStates.erase(camera);
    for (auto &entry : _modelVisibleCameras) entry.second.erase(camera);
}

void LodStateCache::addLodGroup(LODGroup *group) {
    _pendingGroups.emplace_back(group);
    for (const auto &camera : _scene->getCameras()) {
        if (_cameraLodStates.count(camera.get()) == 0 && layerVisible(*group, *camera)) {
            _cameraLodStates[camera.get()];
        }
    }
}

void LodStateCache::removeLodGroup(LODGroup *group) {
    auto captured = _groupLevelModels.find(group);
    if (captured != _groupLevelModels.end()) {
        for (const auto &level : captured->second) {
            for (const auto &model : level.second) _modelVisibleCameras.erase(model.get());
        }
        _groupLevelModels.erase(captured);
    }
    for (auto &states : _cameraLodStates) states.second.erase(group);
    _pendingGroups.erase(std::remove_if(_pendingGroups.begin(), _pendingGroups.end(),
                                        [group](const IntrusivePtr<LODGroup> &pending) { return pending.get() == group; }),
                         _pendingGroups.end());
}

void LodStateCache::removeModel(Model *model) {
    _modelVisibleCameras.erase(model);
    for (auto &table : _groupLevelModels) {
        for (auto &level : table.second) {
            auto &models = level.second;
            models.erase(std::remove_if(models.begin(), models.end(),
                                        [model](const IntrusivePtr<Model> &listed) { return listed.get() == model; }),
                         models.end());
        }
    }
}

bool LodStateCache::isLodModelCulled(const Camera *camera, const Model *model) const {
    // Culling asks for every model of a scene, most of which have no level of detail at all.
    if (_modelVisibleCameras.empty()) return false;
    auto found = _modelVisibleCameras.find(model);
    return found != _modelVisibleCameras.end() && found->second.count(camera) == 0;
}

void LodStateCache::clearCache() {
    _groupLevelModels.clear();
    _modelVisibleCameras.clear();
    _cameraLodStates.clear();
    _pendingGroups.clear();
}

void LodStateCache::capture(const LODGroup &group) {
    LevelModels &table = _groupLevelModels[&group];
    const uint8_t count = group.getLodCount();
    for (uint8_t i = 0; i < count; ++i) {
        auto &models = table[i];
        const LODData *lod = group.lodDataArray[i].get();
        if (!lod) continue;
        for (const auto &model : lod->models) {
            if (!model) continue;
            _modelVisibleCameras[model.get()];
            models.push_back(model);
        }
    }
}

void LodStateCache::updateLodState() {
    for (const auto &group : _pendingGroups) capture(*group);
    _pendingGroups.clear();
    for (const auto &group : _scene->getLodGroups()) {
        if (!group->enabled) continue;
        if (group->getLockedLODLevels().empty()) {
            updateUnlocked(*group);
        } else {
            updateLocked(*group);
        }
    }
}

// Levels missing from a captured table (inserted after the capture) are skipped.
void LodStateCache::clearLevel(LevelModels &table, uint8_t level) {
    auto found = table.find(level);
    if (found == table.end()) return;
    for (const auto &model : found->second) _modelVisibleCameras[model.get()].clear();
}

void LodStateCache::markLevel(LevelModels &table, uint8_t level, const Camera *camera) {
    auto found = table.find(level);
    if (found == table.end()) return;
    for (const auto &model : found->second) {
        if (isActive(*model)) _modelVisibleCameras[model.get()].insert(camera);
    }
}

void LodStateCache::markCurrentLevels(const LODGroup &group, LevelModels &table) {
    for (auto &states : _cameraLodStates) {
        const LodLevelState &state = states.second[&group];
        if (state.currentLevel >= 0) markLevel(table, static_cast<uint8_t>(state.currentLevel), states.first);
    }
}

// A camera that meets the locked group for the first time (newly tracked, or the group newly
// captured) gets the locked levels too, not only cameras present when the lock changed.
void LodStateCache::updateLocked(LODGroup &group) {
    const bool moved = changedThisFrame(group.node.get());
    bool newcomer = false;
    for (auto &states : _cameraLodStates) {
        auto [state, created] = states.second.try_emplace(&group);
        newcomer = newcomer || created;
        if (moved) state->second.levelDirty = true;
    }
    if (!group.isLockLevelChanged() && !newcomer) return;
    group.resetLockChangeFlag();
    LevelModels &table = _groupLevelModels[&group];
    for (const auto &level : table) clearLevel(table, level.first);
    for (uint8_t level : group.getLockedLODLevels()) {
        for (const auto &states : _cameraLodStates) markLevel(table, level, states.first);
    }
}

// A lifted lock recomputes every camera's level: cameras may have moved while it held.
void LodStateCache::updateUnlocked(LODGroup &group) {
    const bool groupMoved = changedThisFrame(group.node.get()) || group.isLockLevelChanged();
    bool levelChanged = false;
    for (auto &states : _cameraLodStates) {
        LodLevelState &state = states.second[&group];
        if (!groupMoved && !state.levelDirty && !changedThisFrame(states.first->node.get())) continue;
        state.levelDirty = false;
        const int8_t level = group.getVisibleLODLevel(states.first);
        if (level == state.currentLevel) continue;
        state.previousLevel = state.currentLevel;
        state.currentLevel = level;
        levelChanged = true;
    }
    if (!levelChanged && !group.isLockLevelChanged()) return;
    LevelModels &table = _groupLevelModels[&group];
    if (group.isLockLevelChanged()) {
        group.resetLockChangeFlag();
        for (const auto &level : table) clearLevel(table, level.first);
    } else {
        for (auto &states : _cameraLodStates) {
            const LodLevelState &state = states.second[&group];
            if (state.previousLevel >= 0 && state.previousLevel != state.currentLevel) {
                clearLevel(table, static_cast<uint8_t>(state.previousLevel));
            }
        }
    }
    markCurrentLevels(group, table);
}

} // namespace ox::scene
