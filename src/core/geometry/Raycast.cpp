#include "core/geometry/Raycast.h"

#include <cstring>

#include "core/geometry/Intersect.h"
#include "core/geometry/Ray.h"
#include "core/geometry/Triangle.h"
#include "math/Mat4.h"

namespace ox::geometry {

namespace {

uint32_t indexAt(const GeometricInfoView &g, size_t i) {
    switch (g.indexKind) {
        case IndexKind::U8:
            return static_cast<const uint8_t *>(g.indices)[i];
        case IndexKind::U16: {
            uint16_t v;
            std::memcpy(&v, static_cast<const uint8_t *>(g.indices) + i * sizeof(v), sizeof(v));
            return v;
        }
        case IndexKind::U32: {
            uint32_t v;
            std::memcpy(&v, static_cast<const uint8_t *>(g.indices) + i * sizeof(v), sizeof(v));
            return v;
        }
        default:
            return static_cast<uint32_t>(i);
    }
}

// Tests one triangle and records an accepted hit; returns true when the search should stop.
struct TriangleWalk {
    TriangleWalk(const Ray &r, const GeometricInfoView &geometry, IRaySubMeshOptions &options) : ray(r), g(geometry), opt(options) {}

    const Ray &ray;
    const GeometricInfoView &g;
    IRaySubMeshOptions &opt;
    float nearest{0};
    Triangle tri;

    bool vertex(uint32_t index, Vec3 *out) const {
        if (index >= g.positionCount / 3) return false;
        const float *p = g.positions + 3 * static_cast<size_t>(index);
        out->set(p[0], p[1], p[2]);
        return true;
    }

    bool visit(uint32_t i0, uint32_t i1, uint32_t i2) {
        if (!vertex(i0, &tri.a) || !vertex(i1, &tri.b) || !vertex(i2, &tri.c)) return false;
        const float dist = rayTriangle(ray, tri, opt.doubleSided);
        if (dist == 0 || !(dist <= opt.distance)) return false;
        const RaySubMeshHit hit{dist, i0, i1, i2};
        if (opt.mode == RaycastMode::CLOSEST) {
            if (nearest == 0 || dist < nearest) {
                nearest = dist;
                if (opt.hits) {
                    if (opt.hits->empty()) {
                        opt.hits->push_back(hit);
                    } else {
                        opt.hits->front() = hit;
                    }
                }
            }
            return false;
        }
        nearest = dist;
        if (opt.hits) opt.hits->push_back(hit);
        return opt.mode == RaycastMode::ANY;
    }
};

} // namespace

float rayGeometry(const Ray &ray, const GeometricInfoView &g, IRaySubMeshOptions *options) {
    IRaySubMeshOptions defaults;
    IRaySubMeshOptions &opt = options ? *options : defaults;
    if (!g.positions || g.positionCount == 0) return 0;
    if (rayAABB2(ray, g.boundsMin, g.boundsMax) == 0) return 0;
    if (g.indexKind == IndexKind::UNSUPPORTED || (g.indexKind != IndexKind::NONE && !g.indices)) return 0;

    const size_t n = g.indexKind == IndexKind::NONE ? g.positionCount / 3 : g.indexCount;
    TriangleWalk walk(ray, g, opt);
    switch (static_cast<TrianglePrimitive>(g.primitiveMode)) {
        case TrianglePrimitive::LIST:
            for (size_t t = 0; t + 2 < n; t += 3) {
                if (walk.visit(indexAt(g, t), indexAt(g, t + 1), indexAt(g, t + 2))) break;
            }
            break;
        case TrianglePrimitive::STRIP:
            for (size_t t = 0; t + 2 < n; ++t) {
                // Odd triangles swap their first two vertices to keep the strip's winding.
                const uint32_t a = indexAt(g, t);
                const uint32_t b = indexAt(g, t + 1);
                const bool stop = (t % 2 == 0) ? walk.visit(a, b, indexAt(g, t + 2)) : walk.visit(b, a, indexAt(g, t + 2));
                if (stop) break;
            }
            break;
        case TrianglePrimitive::FAN:
            for (size_t t = 0; t + 2 < n; ++t) {
                if (walk.visit(indexAt(g, 0), indexAt(g, t + 1), indexAt(g, t + 2))) break;
            }
            break;
        default:
            break;
    }
    return walk.nearest;
}

float accumulateSubMeshCasts(size_t count, IRayMeshOptions *options,
                             const std::function<float(size_t, IRaySubMeshOptions &)> &castSubMesh) {
    IRayMeshOptions defaults;
    IRayMeshOptions &opt = options ? *options : defaults;
    float nearest = 0;
    for (size_t k = 0; k < count; ++k) {
        const float dist = castSubMesh(k, opt);
        if (dist == 0) continue;
        const auto index = static_cast<uint32_t>(k);
        if (opt.mode == RaycastMode::CLOSEST) {
            if (nearest == 0 || dist < nearest) {
                nearest = dist;
                if (opt.subMeshIndices) {
                    if (opt.subMeshIndices->empty()) opt.subMeshIndices->push_back(0);
                    opt.subMeshIndices->front() = index;
                }
            }
            continue;
        }
        if (opt.subMeshIndices) opt.subMeshIndices->push_back(index);
        if (opt.mode == RaycastMode::ANY) return dist;
        nearest = dist;
    }
    if (nearest == 0) return 0;
    if (opt.mode == RaycastMode::CLOSEST) {
        if (opt.hits && !opt.hits->empty()) {
            opt.hits->front().distance = nearest;
            opt.hits->resize(1);
        }
        if (opt.subMeshIndices && !opt.subMeshIndices->empty()) opt.subMeshIndices->resize(1);
    }
    return nearest;
}

Ray rayToLocal(const Ray &ray, const Mat4 &worldMatrix) {
    const Mat4 inv = worldMatrix.getInversed();
    Ray local;
    Vec3::transformMat4(ray.o, inv, &local.o);
    Vec3::transformMat4Normal(ray.d, inv, &local.d);
    return local;
}

} // namespace ox::geometry
