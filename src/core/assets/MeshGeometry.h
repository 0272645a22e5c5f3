#pragma once
// A plain description of geometry (one float list per attribute, optional indices and bounds)
// and its turning into a mesh creation record: one interleaved vertex buffer, indices behind it.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/assets/MeshStruct.h"

namespace ox {

class Mesh;

struct CustomAttribute {
    gfx::Attribute attr;
    std::vector<float> values;
};

struct IGeometry {
    std::vector<float> positions;
    std::optional<std::vector<float>> normals;
    std::optional<std::vector<float>> uvs;
    std::optional<std::vector<float>> tangents;
    std::optional<std::vector<float>> colors;
    std::optional<std::vector<gfx::Attribute>> attributes; // replace standard ones by name
    std::optional<std::vector<CustomAttribute>> customAttributes;
    std::optional<float> boundingRadius;
    std::optional<Vec3> minPos;
    std::optional<Vec3> maxPos;
    std::optional<std::vector<uint32_t>> indices;
    std::optional<gfx::PrimitiveMode> primitiveMode;
    std::optional<bool> doubleSided;
};

struct ICreateMeshOptions {
    std::optional<bool> calculateBounds;
};

namespace MeshUtils {

// Indices are 16-bit unless one passes 65,535, then 32-bit. Empty (no data) with an error line
// when the buffers would pass 4 GiB.
MeshCreateInfo createMeshInfo(const IGeometry &geometry, const std::optional<ICreateMeshOptions> &options = std::nullopt);
// Resets mesh (a new one when null) with createMeshInfo's record and returns it.
Mesh *createMesh(const IGeometry &geometry, Mesh *mesh = nullptr,
                 const std::optional<ICreateMeshOptions> &options = std::nullopt);

} // namespace MeshUtils

} // namespace ox
