// Arbitrary bytes as a DragonBones JSON export and as a texture atlas: no crash, and in every
// accepted export each mesh, polygon and weight record can be walked the way the slot walks it
// without leaving the packed arrays; returning the data leaves no record outside the pools.
#include <cstdint>
#include <cstdlib>

#include "FuzzCheck.h"
#include "base/Log.h"
#include "layers/dragonbones/DragonBonesData.h"
#include "layers/dragonbones/JSONDataParser.h"
#include "layers/dragonbones/TextureAtlasData.h"

namespace {

using namespace dragonBones;

class FuzzTextureData : public TextureData {
    DRAGONBONES_CLASS_TYPE(FuzzTextureData)
public:
    FuzzTextureData() = default;
};

class FuzzTextureAtlasData : public TextureAtlasData {
    DRAGONBONES_CLASS_TYPE(FuzzTextureAtlasData)
public:
    FuzzTextureAtlasData() = default;
    TextureData *createTexture() const override { return BaseObject::borrowObject<FuzzTextureData>(); }
};

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

int entry(const DragonBonesData &data, std::size_t index) {
    check(index < data.intArray.size());
    return data.intArray[index];
}

void walkWeight(const DragonBonesData &data, const WeightData &weight, int vertexCount) {
    const int boneCount = entry(data, weight.offset + IntEntry::WeightBoneCount);
    std::size_t floats = static_cast<uint16_t>(entry(data, weight.offset + IntEntry::WeightFloatOffset));
    check(boneCount == static_cast<int>(weight.bones.size()));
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

void walkVertices(const VerticesData &vertices, bool withUvs) {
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
        walkWeight(data, *vertices.weight, vertexCount);
    }
}

void walk(const DragonBonesData &data) {
    for (const auto &[name, armature] : data.armatures) {
        check(armature->sortedBones.size() == armature->bones.size());
        for (const auto &[skinName, skin] : armature->skins) {
            for (const auto &[slotName, displays] : skin->displays) {
                for (const DisplayData *display : displays) {
                    if (display != nullptr && display->type == DisplayType::Mesh) {
                        walkVertices(static_cast<const MeshDisplayData *>(display)->vertices, true);
                    } else if (display != nullptr && display->type == DisplayType::BoundingBox) {
                        const auto *box = static_cast<const BoundingBoxDisplayData *>(display)->boundingBox;
                        if (box->type == BoundingBoxType::Polygon) {
                            walkVertices(static_cast<const PolygonBoundingBoxData *>(box)->vertices, false);
                        }
                    }
                }
            }
        }
    }
}

std::size_t liveOutsidePools() {
    std::size_t count = 0;
    for (BaseObject *object : BaseObject::getAllObjects()) {
        count += object->isInPool() ? 0 : 1;
    }
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    ox::Log::slogLevel = -1; // invalid input is the common case; its log lines are not wanted
    const char *text = reinterpret_cast<const char *>(bytes);
    JSONDataParser parser;
    const std::size_t before = liveOutsidePools();
    DragonBonesData *data = parser.parseDragonBonesData(text, size);
    if (data != nullptr) {
        walk(*data);
        data->returnToPool();
    }
    check(liveOutsidePools() == before);
    bool atlasTaken = false;
    {
        FuzzTextureAtlasData atlas;
        atlasTaken = parser.parseTextureAtlasData(text, size, atlas);
        check(atlasTaken || atlas.textures.empty());
    }
    ox::fuzz::verdict(data != nullptr || atlasTaken);
    BaseObject::clearPool(0); // keeps a long run's memory flat
    return 0;
}
