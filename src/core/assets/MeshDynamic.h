#pragma once
// Geometry of one sub-mesh of a dynamic mesh, as script hands it over, and the capacities a
// dynamic mesh is laid out for.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/TypedArray.h"
#include "math/Vec3.h"
#include "gfx/base/GFXInfos.h"

namespace ox {

struct DynamicCustomAttribute {
    gfx::Attribute attr;
    Float32Array values; // laid out as the attribute's format says
};

struct IDynamicGeometry {
    Float32Array positions; // 3 floats per vertex
    std::optional<Float32Array> normals;
    std::optional<Float32Array> uvs;
    std::optional<Float32Array> tangents;
    std::optional<Float32Array> colors;
    std::optional<std::vector<DynamicCustomAttribute>> customAttributes;
    std::optional<Vec3> minPos;
    std::optional<Vec3> maxPos;
    std::optional<Uint16Array> indices16;
    std::optional<Uint32Array> indices32;
    std::optional<gfx::PrimitiveMode> primitiveMode;
    std::optional<bool> doubleSided;
};

struct ICreateDynamicMeshOptions {
    uint32_t maxSubMeshes{1};
    uint32_t maxSubMeshVertices{1024};
    uint32_t maxSubMeshIndices{1024};
};

} // namespace ox
