#pragma once
// The layout records of a mesh: where its vertex, index and morph bytes lie in its one data array.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/Ptr.h"
#include "core/TypedArray.h"
#include "core/geometry/AABB.h"
#include "math/Vec3.h"
#include "gfx/base/GFXInfos.h"

namespace ox {

struct IMeshBufferView {
    uint32_t offset{0}; // from the first byte of the data's array buffer
    uint32_t length{0};
    uint32_t count{0};
    uint32_t stride{0};
};

struct MorphTarget {
    std::vector<IMeshBufferView> displacements; // one per attribute of its sub-mesh morph
};

struct SubMeshMorph {
    std::vector<std::string> attributes;
    std::vector<MorphTarget> targets;
    std::optional<std::vector<float>> weights;
};

struct Morph {
    std::vector<std::optional<SubMeshMorph>> subMeshMorphs;
    std::optional<std::vector<float>> weights;
    std::optional<std::vector<std::string>> targetNames;
};

struct MeshVertexBundle {
    std::optional<uint8_t> _padding;
    IMeshBufferView view;
    std::vector<gfx::Attribute> attributes; // packed in list order
};

struct MeshCluster {
    IMeshBufferView clusterView;
    IMeshBufferView triangleView;
    IMeshBufferView vertexView;
    IMeshBufferView coneView;
};

struct MeshSubMesh {
    std::vector<uint32_t> vertexBundelIndices;
    gfx::PrimitiveMode primitiveMode{gfx::PrimitiveMode::TRIANGLE_LIST};
    std::optional<IMeshBufferView> indexView;
    std::optional<uint32_t> jointMapIndex;
    std::optional<MeshCluster> cluster;
};

struct MeshDynamicInfo {
    uint32_t maxSubMeshes{0};
    uint32_t maxSubMeshVertices{0};
    uint32_t maxSubMeshIndices{0};
};

struct MeshDynamicStruct {
    MeshDynamicInfo info;
    std::vector<IntrusivePtr<geometry::AABB>> bounds; // one per sub-mesh
};

struct MeshStruct {
    std::vector<MeshVertexBundle> vertexBundles;
    std::vector<MeshSubMesh> primitives;
    std::optional<Vec3> minPosition;
    std::optional<Vec3> maxPosition;
    std::optional<std::vector<std::vector<uint32_t>>> jointMaps;
    std::optional<Morph> morph;
    std::optional<MeshDynamicStruct> dynamic;
    std::optional<bool> encoded;
    std::optional<bool> compressed;
    std::optional<bool> quantized;
};

// An optional flag is in force only when present and true.
inline bool isSet(const std::optional<bool> &flag) { return flag.value_or(false); }

struct MeshCreateInfo {
    MeshStruct structInfo; // script names it "struct"
    Uint8Array data;
};

} // namespace ox
