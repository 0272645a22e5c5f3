#include "layers/dragonbones/VertexRecords.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "layers/dragonbones/DragonBonesData.h"

namespace dragonBones {

void setPolygonBounds(PolygonBoundingBoxData &polygon, const float *xy, std::size_t floatCount, float scale) {
    if (floatCount < 2) {
        return;
    }
    float minX = xy[0], maxX = xy[0], minY = xy[1], maxY = xy[1];
    for (std::size_t i = 0; i + 1 < floatCount; i += 2) {
        minX = std::min(minX, xy[i]);
        maxX = std::max(maxX, xy[i]);
        minY = std::min(minY, xy[i + 1]);
        maxY = std::max(maxY, xy[i + 1]);
    }
    polygon.x = minX * scale;
    polygon.y = minY * scale;
    polygon.width = (maxX - minX) * scale;
    polygon.height = (maxY - minY) * scale;
}

VertexRecords::VertexRecords(DragonBonesData &data) : _data(data), _claims(data.intArray.size()) {}

void VertexRecords::setArmature(const std::vector<BoneData *> &fileOrder, const std::vector<BoneData *> &sorted) {
    _fileOrder = &fileOrder;
    std::unordered_map<const BoneData *, std::size_t> sortedIndex;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        sortedIndex[sorted[i]] = i;
    }
    _sortedIndexOfFileIndex.clear();
    for (const BoneData *bone : fileOrder) {
        _sortedIndexOfFileIndex.push_back(sortedIndex.at(bone));
    }
    _named.assign(fileOrder.size(), false);
}

// Integers: vertex count, triangle count (unused by polygons), float offset, weight offset (-1),
// then a mesh's triangle indices. Floats: x, y per vertex, then a mesh's u, v per vertex.
const char *VertexRecords::take(std::size_t offset, bool isMesh, VerticesData &vertices) {
    const std::vector<int16_t> &ints = _data.intArray;
    if (offset > ints.size() || ints.size() - offset < IntEntry::MeshVertexIndices) {
        return "a mesh or polygon record lies beyond the integer array";
    }
    const int vertexCount = ints[offset + IntEntry::MeshVertexCount];
    const int triangleCount = isMesh ? ints[offset + IntEntry::MeshTriangleCount] : 0;
    const std::size_t floatOffset = static_cast<uint16_t>(ints[offset + IntEntry::MeshFloatOffset]);
    const int weightOffset = ints[offset + IntEntry::MeshWeightOffset];
    if (vertexCount < 0 || triangleCount < 0 || weightOffset < -1) {
        return "a mesh or polygon record holds a negative count or offset";
    }
    const std::size_t floatCount = static_cast<std::size_t>(vertexCount) * (isMesh ? 4 : 2);
    if (floatCount > kMaxFloatsPerRecord) {
        return "a mesh or polygon holds more than the 65535 floats that 16-bit offsets reach";
    }
    if (floatOffset + floatCount > _data.floatArray.size()) {
        return "a mesh or polygon's vertices lie beyond the float array";
    }
    if (!allFinite(_data.floatArray, floatOffset, floatCount)) {
        return "a mesh or polygon holds a float that is not finite";
    }
    const std::size_t indices = offset + IntEntry::MeshVertexIndices;
    const std::size_t end = indices + static_cast<std::size_t>(triangleCount) * 3;
    if (end > ints.size()) {
        return "a mesh's triangles lie beyond the integer array";
    }
    for (std::size_t i = indices; i < end; ++i) {
        if (ints[i] < 0 || ints[i] >= vertexCount) {
            return "a triangle names a vertex its mesh lacks";
        }
    }
    if (!_claims.claim(offset, end)) {
        return "two records share integer entries";
    }
    vertices.data = &_data;
    vertices.offset = static_cast<unsigned>(offset);
    return weightOffset == -1 ? nullptr : takeWeight(static_cast<std::size_t>(weightOffset), vertexCount, vertices);
}

// Integers: bone count, float offset, bone index per weight bone, then per vertex n and n indices
// into the weight's bone list. Floats: weight, x, y per vertex and bone.
const char *VertexRecords::takeWeight(std::size_t offset, int vertexCount, VerticesData &vertices) {
    std::vector<int16_t> &ints = _data.intArray;
    const std::vector<BoneData *> &fileOrder = *_fileOrder;
    if (offset > ints.size() || ints.size() - offset < IntEntry::WeightBoneIndices) {
        return "a weight record lies beyond the integer array";
    }
    const int boneCount = ints[offset + IntEntry::WeightBoneCount];
    const std::size_t floatOffset = static_cast<uint16_t>(ints[offset + IntEntry::WeightFloatOffset]);
    const std::size_t boneList = offset + IntEntry::WeightBoneIndices;
    if (boneCount < 1 || static_cast<std::size_t>(boneCount) > fileOrder.size() ||
        boneList + static_cast<std::size_t>(boneCount) > ints.size()) {
        return "a weight names no bones, more bones than its armature has, or lies beyond the integer array";
    }
    std::vector<std::size_t> fileIndices;
    for (std::size_t i = boneList; i < boneList + static_cast<std::size_t>(boneCount); ++i) {
        const int fileIndex = ints[i];
        if (fileIndex < 0 || static_cast<std::size_t>(fileIndex) >= fileOrder.size() ||
            _named[static_cast<std::size_t>(fileIndex)] ||
            _sortedIndexOfFileIndex[static_cast<std::size_t>(fileIndex)] > INT16_MAX) {
            break;
        }
        _named[static_cast<std::size_t>(fileIndex)] = true;
        fileIndices.push_back(static_cast<std::size_t>(fileIndex));
    }
    for (const std::size_t fileIndex : fileIndices) {
        _named[fileIndex] = false;
    }
    if (fileIndices.size() != static_cast<std::size_t>(boneCount)) {
        return "a weight names a bone its armature lacks, names one twice, or one the 16-bit entries cannot index";
    }
    std::size_t next = boneList + static_cast<std::size_t>(boneCount);
    std::size_t pairs = 0;
    for (int v = 0; v < vertexCount; ++v) {
        const int count = next < ints.size() ? ints[next++] : -1;
        if (count < 0 || count > boneCount || ints.size() - next < static_cast<std::size_t>(count)) {
            return "a vertex's weights lie beyond the integer array or name more bones than the weight has";
        }
        for (const std::size_t stop = next + static_cast<std::size_t>(count); next < stop; ++next) {
            if (ints[next] < 0 || ints[next] >= boneCount) {
                return "a vertex weight names a bone its weight lacks";
            }
        }
        pairs += static_cast<std::size_t>(count);
    }
    if (pairs * 3 > kMaxFloatsPerRecord) {
        return "a weight holds more than the 65535 floats that 16-bit offsets reach";
    }
    if (floatOffset + pairs * 3 > _data.floatArray.size()) {
        return "a weight's floats lie beyond the float array";
    }
    if (!allFinite(_data.floatArray, floatOffset, pairs * 3)) {
        return "a weight holds a float that is not finite";
    }
    if (!_claims.claim(offset, next)) {
        return "two records share integer entries";
    }
    auto *weight = BaseObject::borrowObject<WeightData>();
    weight->offset = static_cast<unsigned>(offset);
    weight->count = static_cast<unsigned>(pairs);
    for (std::size_t i = 0; i < fileIndices.size(); ++i) {
        weight->bones.push_back(fileOrder[fileIndices[i]]);
        ints[boneList + i] = static_cast<int16_t>(_sortedIndexOfFileIndex[fileIndices[i]]);
    }
    vertices.weight = weight;
    return nullptr;
}

} // namespace dragonBones
