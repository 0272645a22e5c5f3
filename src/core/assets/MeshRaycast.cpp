#include "core/assets/MeshRaycast.h"

#include "core/assets/Mesh.h"
#include "core/assets/RenderingSubMesh.h"
#include "core/geometry/Intersect.h"
#include "core/geometry/Ray.h"

namespace ox::geometry {

namespace {

GeometricInfoView viewOf(const IGeometricInfo &info, gfx::PrimitiveMode mode) {
    GeometricInfoView view;
    view.positions = info.positions.data();
    view.positionCount = info.positions.length();
    view.boundsMin = info.boundingBox.min;
    view.boundsMax = info.boundingBox.max;
    view.primitiveMode = static_cast<uint32_t>(mode);
    if (!info.indices) return view;
    std::visit(
        [&view](const auto &indices) {
            using Held = std::decay_t<decltype(indices)>;
            if constexpr (!std::is_same_v<Held, std::monostate>) {
                view.indices = indices.data();
                view.indexCount = indices.length();
                view.indexKind = std::is_same_v<Held, Uint8Array>    ? IndexKind::U8
                                 : std::is_same_v<Held, Uint16Array> ? IndexKind::U16
                                                                     : IndexKind::U32;
            }
        },
        *info.indices);
    return view;
}

} // namespace

float raySubMesh(const Ray &ray, RenderingSubMesh *subMesh, IRaySubMeshOptions *options) {
    if (!subMesh) return 0;
    const IGeometricInfo &info = subMesh->getGeometricInfo();
    if (info.positions.length() == 0) return 0;
    if (rayAABB2(ray, info.boundingBox.min, info.boundingBox.max) == 0) return 0;
    return rayGeometry(ray, viewOf(info, subMesh->primitiveMode()), options);
}

float rayEachSubMesh(size_t count, IRayMeshOptions *options,
                     const std::function<float(size_t, IRaySubMeshOptions &)> &castOne) {
    if (!options || options->mode != RaycastMode::CLOSEST || !options->hits) {
        return accumulateSubMeshCasts(count, options, castOne);
    }
    // Each sub-mesh casts into a list of its own; only a nearer hit replaces the kept entry, so
    // its vertex indices belong to the nearest triangle, not to the last sub-mesh hit.
    float best = 0;
    auto &kept = *options->hits;
    return accumulateSubMeshCasts(count, options, [&](size_t k, IRaySubMeshOptions &opt) {
        IRaySubMeshOptions own = opt;
        own.hits.emplace();
        const float dist = castOne(k, own);
        if (dist != 0 && (best == 0 || dist < best) && !own.hits->empty()) {
            best = dist;
            if (kept.empty()) kept.push_back(own.hits->front());
            kept.front() = own.hits->front();
        }
        return dist;
    });
}

float rayMesh(const Ray &ray, Mesh *mesh, IRayMeshOptions *options) {
    if (!mesh) return 0;
    const Vec3 *lo = mesh->getMinPosition();
    const Vec3 *hi = mesh->getMaxPosition();
    if (lo && hi && rayAABB2(ray, *lo, *hi) == 0) return 0;
    mesh->initialize();
    const auto &subMeshes = mesh->getRenderingSubMeshes();
    return rayEachSubMesh(subMeshes.size(), options, [&](size_t k, IRaySubMeshOptions &opt) {
        return raySubMesh(ray, subMeshes[k].get(), &opt);
    });
}

} // namespace ox::geometry
