#pragma once

// What the two DragonBones export targets share: a walk of every mesh, polygon and weight record
// of accepted data the way the slot walks it, which must stay inside the packed arrays and find
// each weight's bones at their sorted indices; and a count of objects outside the pools, which
// a parse must leave as it found it.
#include <cstdint>
#include <cstdlib>

#include "layers/dragonbones/DragonBonesData.h"

namespace ox::fuzz {

using namespace dragonBones;

inline void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

inline int entry(const DragonBonesData &data, std::size_t index) {
    check(index < data.intArray.size());
    return data.intArray[index];
}

inline void walkWeight(const ArmatureData &armature, const DragonBonesData &data, const WeightData &weight, int vertexCount) {
    const int boneCount = entry(data, weight.offset + IntEntry::WeightBoneCount);
    std::size_t floats = static_cast<uint16_t>(entry(data, weight.offset + IntEntry::WeightFloatOffset));
    check(boneCount == static_cast<int>(weight.bones.size()));
    for (int i = 0; i < boneCount; ++i) { // the armature's sorted bones, as the slot looks them up
        const int sorted = entry(data, weight.offset + IntEntry::WeightBoneIndices + static_cast<std::size_t>(i));
        check(sorted >= 0 && static_cast<std::size_t>(sorted) < armature.sortedBones.size());
        check(armature.sortedBones[static_cast<std::size_t>(sorted)] == weight.bones[static_cast<std::size_t>(i)]);
    }
    std::size_t next = weight.offset + IntEntry::WeightBoneIndices + static_cast<std::size_t>(boneCount);
    for (int v = 0; v < vertexCount; ++v) {
        const int count = entry(data, next++);
        for (int j = 0; j < count; ++j) {
            const int bone = entry(data, next++);
            check(bone >= 0 && bone < boneCount);
            check(floats + 3 <= data.floatArray.size());
            floats += 3;
        }
    }
}

inline void walkVertices(const ArmatureData &armature, const VerticesData &vertices, bool withUvs) {
    check(vertices.data != nullptr);
    const DragonBonesData &data = *vertices.data;
    const int vertexCount = entry(data, vertices.offset + IntEntry::MeshVertexCount);
    const int triangleCount = entry(data, vertices.offset + IntEntry::MeshTriangleCount);
    const std::size_t floats = static_cast<uint16_t>(entry(data, vertices.offset + IntEntry::MeshFloatOffset));
    check(vertexCount >= 0 && triangleCount >= 0);
    check(floats + static_cast<std::size_t>(vertexCount) * (withUvs ? 4 : 2) <= data.floatArray.size());
    for (int i = 0; withUvs && i < triangleCount * 3; ++i) {
        const int index = entry(data, vertices.offset + IntEntry::MeshVertexIndices + static_cast<std::size_t>(i));
        check(index >= 0 && index < vertexCount);
    }
    const int weightOffset = entry(data, vertices.offset + IntEntry::MeshWeightOffset);
    check((weightOffset == -1) == (vertices.weight == nullptr));
    if (vertices.weight != nullptr) {
        check(static_cast<unsigned>(weightOffset) == vertices.weight->offset);
        walkWeight(armature, data, *vertices.weight, vertexCount);
    }
}

inline void walk(const DragonBonesData &data) {
    for (const auto &[name, armature] : data.armatures) {
        check(armature->sortedBones.size() == armature->bones.size());
        for (const auto &[skinName, skin] : armature->skins) {
            for (const auto &[slotName, displays] : skin->displays) {
                for (const DisplayData *display : displays) {
                    if (display != nullptr && display->type == DisplayType::Mesh) {
                        walkVertices(*armature, static_cast<const MeshDisplayData *>(display)->vertices, true);
                    } else if (display != nullptr && display->type == DisplayType::BoundingBox) {
                        const auto *box = static_cast<const BoundingBoxDisplayData *>(display)->boundingBox;
                        if (box->type == BoundingBoxType::Polygon) {
                            walkVertices(*armature, static_cast<const PolygonBoundingBoxData *>(box)->vertices, false);
                        }
                    }
                }
            }
        }
    }
}

inline std::size_t liveOutsidePools() {
    std::size_t count = 0;
    for (BaseObject *object : BaseObject::getAllObjects()) {
        count += object->isInPool() ? 0 : 1;
    }
    return count;
}

// Parses with the parser, walks what it took and returns it; a refusal or a return leaves no
// object outside the pools. True when the parser took the input.
template <typename Parser>
bool parseAndWalk(Parser &parser, const uint8_t *bytes, std::size_t size) {
    const std::size_t before = liveOutsidePools();
    DragonBonesData *data = parser.parseDragonBonesData(reinterpret_cast<const char *>(bytes), size);
    if (data != nullptr) {
        walk(*data);
        data->returnToPool();
    }
    check(liveOutsidePools() == before);
    return data != nullptr;
}

} // namespace ox::fuzz
