#pragma once
// Ray casts against the sub-models of a scene model placed by its node.

#include "core/geometry/Raycast.h"

namespace ox::scene {
class Model;
} // namespace ox::scene

namespace ox::geometry {

// The model's world bounds reject first; the sub-meshes are cast with the ray taken into the
// node's space, so distances stay in world-ray units. 0 when nothing is hit.
float rayModel(const Ray &ray, scene::Model *model, IRayMeshOptions *options = nullptr);

} // namespace ox::geometry
