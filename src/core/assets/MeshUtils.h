#pragma once
// Turns reduced mesh data (zlib-compressed, meshoptimizer-encoded, half-float quantised) back into
// the plain form a mesh uploads, and makes dynamic meshes. Every operation checks the layout
// first; on failure it logs, returns false and leaves layout and data as they were.

#include <optional>

#include "core/assets/MeshDynamic.h"
#include "core/assets/MeshStruct.h"

namespace ox {

class Mesh;

namespace MeshUtils {

// Replaces data with the inflated bytes; clears compressed.
bool inflateMesh(MeshStruct &structInfo, Uint8Array &data);
// Replaces data with the decoded vertex and index buffers (morph and cluster regions carried
// along) and rewrites their views; clears encoded.
bool decodeMesh(MeshStruct &structInfo, Uint8Array &data);
// Widens half-float attributes to 32-bit floats, rewriting views and formats; quantized becomes
// present and false.
bool dequantizeMesh(MeshStruct &structInfo, Uint8Array &data);

MeshCreateInfo createDynamicMeshInfo(const IDynamicGeometry &geometry,
                                     const std::optional<ICreateDynamicMeshOptions> &options);
// Resets mesh (a new one when null) to a dynamic layout, initialises it and fills sub-mesh
// primitiveIndex; null when the capacities cannot be laid out.
Mesh *createDynamicMesh(int32_t primitiveIndex, const IDynamicGeometry &geometry, Mesh *mesh = nullptr,
                        const std::optional<ICreateDynamicMeshOptions> &options = std::nullopt);

} // namespace MeshUtils

} // namespace ox
