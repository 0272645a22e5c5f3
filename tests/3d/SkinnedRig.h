#pragma once
// A skinning root with joint nodes, the skeleton naming them and a mesh whose vertices each
// follow one joint (weight 1), so each joint's bone-space box is known.

#include <optional>
#include <string>
#include <vector>

#include "3d/ModelRecipes.h"
#include "math/Mat4.h"
#include "core/assets/Skeleton.h"
#include "core/scene-graph/Node.h"

namespace ox::test {

struct Rig {
    IntrusivePtr<Node> root{new Node("root")};
    std::vector<IntrusivePtr<Node>> joints;
    IntrusivePtr<Skeleton> skeleton{new Skeleton()};
    IntrusivePtr<Mesh> mesh;
};

struct RigVertex {
    Vec3 position;
    uint16_t joint{0};
};

// jointCount joints "j0", "j1", ..., joint i below joint parents[i] (below the root for -1 or
// without parents). Identity bind poses unless given. Without vertices, vertex i sits at (i, 0, 0)
// on joint i. Every primitive in `primitives` names its joint map (or none).
inline Rig makeRig(uint32_t jointCount, std::vector<RigVertex> vertices = {}, std::vector<int32_t> parents = {},
                   std::optional<std::vector<std::vector<uint32_t>>> jointMaps = std::nullopt,
                   std::vector<std::optional<uint32_t>> primitives = {std::nullopt},
                   std::vector<Mat4> bindposes = {}) {
    Rig rig;
    std::vector<std::string> paths;
    for (uint32_t i = 0; i < jointCount; ++i) {
        const std::string name = "j" + std::to_string(i);
        IntrusivePtr<Node> joint = new Node(name);
        const int32_t parent = i < parents.size() ? parents[i] : -1;
        joint->setParent(parent < 0 ? rig.root.get() : rig.joints[parent].get());
        paths.push_back(parent < 0 ? name : paths[parent] + "/" + name);
        rig.joints.push_back(joint);
    }
    rig.skeleton->setJoints(paths);
    if (bindposes.empty()) bindposes.assign(jointCount, Mat4::IDENTITY);
    rig.skeleton->setBindposes(bindposes);
    if (vertices.empty()) {
        for (uint32_t i = 0; i < jointCount; ++i) vertices.push_back({{static_cast<float>(i), 0, 0}, static_cast<uint16_t>(i)});
    }
    // position (12 bytes), joints (4 x uint16), weights (4 x float): 36 bytes a vertex.
    std::vector<uint8_t> bytes;
    for (const RigVertex &vertex : vertices) {
        const float position[3] = {vertex.position.x, vertex.position.y, vertex.position.z};
        const uint16_t joints[4] = {vertex.joint, 0, 0, 0};
        const float weights[4] = {1, 0, 0, 0};
        const auto *p = reinterpret_cast<const uint8_t *>(position);
        bytes.insert(bytes.end(), p, p + 12);
        const auto *j = reinterpret_cast<const uint8_t *>(joints);
        bytes.insert(bytes.end(), j, j + 8);
        const auto *w = reinterpret_cast<const uint8_t *>(weights);
        bytes.insert(bytes.end(), w, w + 16);
    }
    IntrusivePtr<ArrayBuffer> buffer = new ArrayBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
    MeshCreateInfo info;
    MeshVertexBundle bundle;
    bundle.view = {0, static_cast<uint32_t>(bytes.size()), static_cast<uint32_t>(vertices.size()), 36};
    bundle.attributes = {{"a_position", gfx::Format::RGB32F, false, 0, false, 0},
                         {"a_joints", gfx::Format::RGBA16UI, false, 0, false, 1},
                         {"a_weights", gfx::Format::RGBA32F, false, 0, false, 2}};
    info.structInfo.vertexBundles.push_back(bundle);
    for (const auto &map : primitives) {
        MeshSubMesh primitive;
        primitive.vertexBundelIndices = {0};
        primitive.jointMapIndex = map;
        info.structInfo.primitives.push_back(primitive);
    }
    info.structInfo.jointMaps = std::move(jointMaps);
    bindBytes(info.data, buffer.get(), buffer->byteLength());
    rig.mesh = new Mesh();
    rig.mesh->reset(std::move(info));
    return rig;
}

} // namespace ox::test
