#pragma once

#include <cstddef>
#include <vector>

#include "layers/dragonbones/RecordClaims.h"

namespace dragonBones {

class BoneData;
class DragonBonesData;
class PolygonBoundingBoxData;
struct VerticesData;

// The slot reads counts and indices as signed 16-bit entries and float offsets as unsigned ones.
constexpr std::size_t kMaxFloatsPerRecord = 65535;

// x, y, width, height of a polygon from its unscaled x, y pairs.
void setPolygonBounds(PolygonBoundingBoxData &polygon, const float *xy, std::size_t floatCount, float scale);

// Takes the mesh, polygon and weight records a binary export's displays point at, after walking
// each the way the slot will walk it. Every record claims its integer entries, so no two records
// share one: a weight's bone indices are then rewritten in place from the file's bone order to
// the sorted order the JSON reader writes, without touching another record.
class VertexRecords {
public:
    explicit VertexRecords(DragonBonesData &data);
    // The bones of the armature whose displays come next, in file order and sorted.
    void setArmature(const std::vector<BoneData *> &fileOrder, const std::vector<BoneData *> &sorted);
    // Null when the record at offset is taken into vertices (its weight borrowed), else why not.
    const char *take(std::size_t offset, bool isMesh, VerticesData &vertices);

private:
    const char *takeWeight(std::size_t offset, int vertexCount, VerticesData &vertices);

    DragonBonesData &_data;
    RecordClaims _claims;
    const std::vector<BoneData *> *_fileOrder{nullptr};
    std::vector<std::size_t> _sortedIndexOfFileIndex;
    std::vector<bool> _named; // per file index, while one weight's bone list is read
};

} // namespace dragonBones
