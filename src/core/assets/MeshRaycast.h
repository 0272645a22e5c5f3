#pragma once
// Ray casts against the triangles of a rendering sub-mesh and of every sub-mesh of a mesh,
// through their cached geometric information. Distances are 0 when nothing is hit.

#include "core/geometry/Raycast.h"

namespace ox {
class Mesh;
class RenderingSubMesh;
} // namespace ox

namespace ox::geometry {

float raySubMesh(const Ray &ray, RenderingSubMesh *subMesh, IRaySubMeshOptions *options = nullptr);
// In CLOSEST mode the one hit entry kept is the nearest triangle's, vertices included.
float rayMesh(const Ray &ray, Mesh *mesh, IRayMeshOptions *options = nullptr);
// Casts of sub-meshes 0 .. count - 1 folded as a mesh cast does; castOne(k, options) casts one.
float rayEachSubMesh(size_t count, IRayMeshOptions *options,
                     const std::function<float(size_t, IRaySubMeshOptions &)> &castOne);

} // namespace ox::geometry
