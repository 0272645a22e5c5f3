#pragma once
// The pieces the scene benchmarks build their scenes from.

#include <array>
#include <cstddef>

#include "base/Ptr.h"
#include "scene/Camera.h"
#include "scene/LODGroup.h"
#include "scene/Model.h"
#include "scene/RenderScene.h"

namespace ox::scene::bench {

// Three levels, each showing one of the models, added to the scene.
inline IntrusivePtr<LODGroup> addThreeLevelGroup(RenderScene &scene, const std::array<Model *, 3> &levelModels) {
    constexpr std::array<float, 3> thresholds{0.5F, 0.25F, 0.1F};
    IntrusivePtr<LODGroup> group(new LODGroup());
    group->node = new Node("group");
    for (size_t level = 0; level < thresholds.size(); ++level) {
        IntrusivePtr<LODData> lod(new LODData());
        lod->screenUsagePercentage = thresholds[level];
        lod->addModel(levelModels[level]);
        group->insertLOD(group->getLodCount(), lod);
    }
    scene.addLODGroup(group);
    return group;
}

// Orthographic, each index with its own vertical scale so the cameras pick different levels.
inline IntrusivePtr<Camera> addOrthoCamera(RenderScene &scene, size_t index) {
    IntrusivePtr<Camera> camera(new Camera(nullptr));
    camera->projectionType = CameraProjection::ORTHO;
    camera->matProj.m[5] = 0.3F + static_cast<float>(index);
    camera->node = new Node("eye");
    scene.addCamera(camera);
    return camera;
}

} // namespace ox::scene::bench
