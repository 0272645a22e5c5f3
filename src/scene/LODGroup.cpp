#include "scene/LODGroup.h"

#include <algorithm>
#include <cmath>

#include "base/Log.h"
#include "scene/Camera.h"
#include "scene/Model.h"

namespace ox::scene {

namespace {

float largestAbs(const Vec3 &v) { return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}); }

bool isPerspective(const Camera &camera) { return camera.projectionType == CameraProjection::PERSPECTIVE; }

} // namespace

void LODData::eraseModel(Model *model) {
    const auto it = std::find_if(models.begin(), models.end(),
                                 [model](const IntrusivePtr<Model> &listed) { return listed.get() == model; });
    if (it != models.end()) models.erase(it);
}

void LODGroup::insertLOD(uint8_t index, LODData *lod) {
    if (index < lodDataArray.size()) {
        lodDataArray.insert(lodDataArray.begin() + index, lod);
    } else {
        lodDataArray.emplace_back(lod);
    }
}

void LODGroup::updateLOD(uint8_t index, LODData *lod) {
    OX_WARN_FAIL_IF(index >= lodDataArray.size(), , "LODGroup updateLOD error, index out of range.");
    lodDataArray[index] = lod;
}

void LODGroup::eraseLOD(uint8_t index) {
    OX_WARN_FAIL_IF(index >= lodDataArray.size(), , "LODGroup eraseLOD error, index out of range.");
    lodDataArray.erase(lodDataArray.begin() + index);
}

float LODGroup::getWorldSpaceSize() const {
    if (!node) return 0.0F;
    return largestAbs(node->getWorldScale()) * objectSize;
}

float LODGroup::getScreenUsagePercentage(const Camera &camera) const {
    if (!node) return 0.0F;
    double distance = 0.0;
    if (isPerspective(camera)) {
        Vec3 center;
        Vec3::transformMat4(localBoundaryCenter, node->getWorldMatrix(), &center);
        const Vec3 eye = camera.node ? camera.node->getWorldPosition() : camera.position;
        const float d = center.distance(eye);
        // Truncated to whole units; a non-finite distance counts as infinitely far.
        distance = std::isfinite(d) ? 2.0 * std::trunc(static_cast<double>(d)) : INFINITY;
    }
    const float size = largestAbs(node->getWorldScale()) * objectSize;
    const float m = std::fabs(camera.matProj.m[5]) * size;
    if (isPerspective(camera)) return static_cast<float>(m / distance);
    return m * 0.5F;
}

float LODGroup::distanceToScreenUsagePercentage(const Camera &camera, float distance, float size) {
    const float m = std::fabs(camera.matProj.m[5]) * size;
    if (isPerspective(camera)) return static_cast<float>(m / (static_cast<double>(distance) * 2.0));
    return m * 0.5F;
}

int8_t LODGroup::getVisibleLODLevel(const Camera *camera) const {
    if (!camera) return -1;
    const float usage = getScreenUsagePercentage(*camera);
    const size_t count = std::min<size_t>(lodDataArray.size(), 128);
    for (size_t i = 0; i < count; ++i) {
        // An empty (null) level has the threshold a new level has.
        const float threshold =
            lodDataArray[i] ? lodDataArray[i]->screenUsagePercentage : LODData::DEFAULT_SCREEN_USAGE_PERCENTAGE;
        if (threshold <= usage) return static_cast<int8_t>(i);
    }
    return -1;
}

void LODGroup::lockLODLevels(const std::vector<int32_t> &levels) {
    bool changed = levels.size() != lockedLevels.size();
    for (size_t i = 0; !changed && i < levels.size(); ++i) changed = levels[i] != static_cast<int32_t>(lockedLevels[i]);
    if (changed) lockChanged = true;
    lockedLevels.resize(levels.size());
    for (size_t i = 0; i < levels.size(); ++i) lockedLevels[i] = static_cast<uint8_t>(levels[i]);
}

} // namespace ox::scene
