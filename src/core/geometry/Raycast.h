#pragma once

// Ray casts against indexed triangle geometry. A cast reads a view of a sub-mesh's geometric
// information; the mesh and model casts accumulate the casts of their sub-meshes into one
// options record, whose lists the caller owns.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "math/Math.h"
#include "math/Vec3.h"

namespace ox {
class Mat4;
}

namespace ox::geometry {

class Ray;

enum class RaycastMode : uint32_t {
    ALL = 0,     // every accepted hit is recorded
    CLOSEST = 1, // only hits nearer than the nearest so far
    ANY = 2,     // the first accepted hit ends the search
};

struct RaySubMeshHit {
    float distance{0};
    // The hit triangle's vertices in the order it was tested.
    uint32_t vertex0{0};
    uint32_t vertex1{0};
    uint32_t vertex2{0};
};

struct IRaySubMeshOptions {
    RaycastMode mode{RaycastMode::ANY};
    float distance{math::MAX_FLOAT};
    std::optional<std::vector<RaySubMeshHit>> hits;
    bool doubleSided{false};
};

struct IRayMeshOptions : IRaySubMeshOptions {
    std::optional<std::vector<uint32_t>> subMeshIndices;
};

enum class IndexKind : uint8_t {
    NONE, // no index list: vertices are taken in order
    U8,
    U16,
    U32,
    UNSUPPORTED, // an index list of another element type: nothing is tested
};

// Triangle primitive modes, as the graphics layer numbers them.
enum class TrianglePrimitive : uint32_t {
    LIST = 7,
    STRIP = 8,
    FAN = 9,
};

// What a cast reads of one sub-mesh. positions holds three floats per vertex; a triangle that
// names a vertex past the end is skipped.
struct GeometricInfoView {
    const float *positions{nullptr};
    size_t positionCount{0}; // floats, not vertices
    const void *indices{nullptr};
    size_t indexCount{0};
    IndexKind indexKind{IndexKind::NONE};
    Vec3 boundsMin;
    Vec3 boundsMax;
    uint32_t primitiveMode{static_cast<uint32_t>(TrianglePrimitive::LIST)};
};

// The distance of the hit the mode selects, 0 for none. Null options use the defaults.
float rayGeometry(const Ray &ray, const GeometricInfoView &geometry, IRaySubMeshOptions *options);

// Runs castSubMesh(k, options) for k = 0 .. count - 1 and folds the results as mesh and model
// casts do: sub-mesh indices are recorded, CLOSEST keeps one entry in each list, ANY returns at
// the first hit. Null options use the defaults.
float accumulateSubMeshCasts(size_t count, IRayMeshOptions *options,
                             const std::function<float(size_t, IRaySubMeshOptions &)> &castSubMesh);

// The ray in the space of a node with the given world matrix; the direction is not
// renormalised, so distances stay in world-ray units.
Ray rayToLocal(const Ray &ray, const Mat4 &worldMatrix);

} // namespace ox::geometry
