#pragma once
// Meshes with morph targets made from short recipes; data bytes live in script array buffers.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/assets/Mesh.h"
#include "core/assets/ScriptArrays.h"

namespace ox::test {

// The displacement of vertex v in target t, component c, as the recipes below write it.
using Displacement = std::function<float(uint32_t t, uint32_t v, uint32_t c)>;
inline float defaultDisplacement(uint32_t t, uint32_t v, uint32_t c) {
    return static_cast<float>(t + 1) * 1000.0F + static_cast<float>(v) + static_cast<float>(c) * 0.25F;
}

struct MorphRecipe {
    uint32_t vertices{4};
    uint32_t targets{2};
    std::vector<std::string> attributes{"a_position"};
    Displacement displacement{defaultDisplacement};
};

// One sub-mesh of recipe.vertices positions (x = vertex index), followed by the displacements of
// every target and attribute (attribute-major within a target), each 3 floats a vertex.
inline Mesh *morphMesh(const MorphRecipe &recipe) {
    std::vector<float> floats;
    for (uint32_t v = 0; v < recipe.vertices; ++v) floats.insert(floats.end(), {static_cast<float>(v), 0.0F, 0.0F});
    const auto vertexBytes = static_cast<uint32_t>(floats.size() * 4);
    SubMeshMorph subMorph;
    subMorph.attributes = recipe.attributes;
    for (uint32_t t = 0; t < recipe.targets; ++t) {
        MorphTarget target;
        for (size_t a = 0; a < recipe.attributes.size(); ++a) {
            const auto offset = static_cast<uint32_t>(floats.size() * 4);
            for (uint32_t v = 0; v < recipe.vertices; ++v) {
                for (uint32_t c = 0; c < 3; ++c) floats.push_back(recipe.displacement(t, v, c));
            }
            target.displacements.push_back({offset, recipe.vertices * 12, recipe.vertices * 3, 12});
        }
        subMorph.targets.push_back(std::move(target));
    }
    IntrusivePtr<ArrayBuffer> buffer =
        new ArrayBuffer(reinterpret_cast<const uint8_t *>(floats.data()), static_cast<uint32_t>(floats.size() * 4));
    MeshCreateInfo info;
    MeshVertexBundle bundle;
    bundle.view = {0, vertexBytes, recipe.vertices, 12};
    bundle.attributes.push_back({"a_position", gfx::Format::RGB32F, false, 0, false, 0});
    info.structInfo.vertexBundles.push_back(bundle);
    MeshSubMesh primitive;
    primitive.vertexBundelIndices = {0};
    info.structInfo.primitives.push_back(primitive);
    info.structInfo.morph.emplace().subMeshMorphs.emplace_back(std::move(subMorph));
    bindBytes(info.data, buffer.get(), buffer->byteLength());
    auto *mesh = new Mesh();
    mesh->reset(std::move(info));
    return mesh;
}

} // namespace ox::test
