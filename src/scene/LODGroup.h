#pragma once

#include <cstdint>
#include <vector>

#include "base/Ptr.h"
#include "base/RefCounted.h"
#include "core/RenderServices.h"
#include "core/scene-graph/Node.h"
#include "math/Vec3.h"

namespace ox::scene {

class Camera;
class Model;

// One level of detail: the screen usage from which it shows, and its models.
class LODData final : public RefCounted {
public:
    // A null model is listed as an empty entry, which the level shows nothing for.
    void addModel(Model *model) { models.emplace_back(model); }
    void eraseModel(Model *model);
    void clearModels() { models.clear(); }
    const std::vector<IntrusivePtr<Model>> &getModels() const { return models; }

    static constexpr float DEFAULT_SCREEN_USAGE_PERCENTAGE = 1.0F;
    float screenUsagePercentage{DEFAULT_SCREEN_USAGE_PERCENTAGE};
    std::vector<IntrusivePtr<Model>> models;
};

// Levels of detail of one node: the first level whose threshold the node's screen usage reaches
// is shown. Levels can be locked from outside (previews); the render scene reads and clears the
// lock-changed flag.
class LODGroup final : public RefCounted {
public:
    void attachToScene(services::RenderScene *value) { scene = value; }
    void detachFromScene() { scene = nullptr; }

    // A null level is an empty one: it is listed and shows nothing. An index past the end appends.
    void insertLOD(uint8_t index, LODData *lod);
    void updateLOD(uint8_t index, LODData *lod);
    void eraseLOD(uint8_t index);
    void clearLODs() { lodDataArray.clear(); }
    uint8_t getLodCount() const { return static_cast<uint8_t>(lodDataArray.size()); }
    const std::vector<IntrusivePtr<LODData>> &getLodDataArray() const { return lodDataArray; }

    float getScreenUsagePercentage(const Camera &camera) const;
    // -1 when no level is visible, and for no camera.
    int8_t getVisibleLODLevel(const Camera *camera) const;
    // 0 without a node.
    float getWorldSpaceSize() const;
    static float distanceToScreenUsagePercentage(const Camera &camera, float distance, float size);

    void lockLODLevels(const std::vector<int32_t> &levels);
    const std::vector<uint8_t> &getLockedLODLevels() const { return lockedLevels; }
    bool isLockLevelChanged() const { return lockChanged; }
    void resetLockChangeFlag() { lockChanged = false; }

    std::vector<IntrusivePtr<LODData>> lodDataArray;
    std::vector<uint8_t> lockedLevels;
    IntrusivePtr<Node> node;
    services::RenderScene *scene{nullptr};
    Vec3 localBoundaryCenter;
    float objectSize{1.0F};
    bool enabled{true};
    bool lockChanged{false};
};

} // namespace ox::scene
