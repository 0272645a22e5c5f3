#pragma once

// The cascaded-shadow data of one camera and main light, taken once per frame from the scene's
// cascade layers (once per setup, and once per frame whose graph was kept) and kept by the pipeline.

#include <array>
#include <cstdint>

#include "core/geometry/AABB.h"
#include "core/geometry/Frustum.h"
#include "math/Mat4.h"
#include "math/Vec4.h"

namespace ox::scene {
class Camera;
class DirectionalLight;
} // namespace ox::scene

namespace ox::render {

class ExecutionPipeline;

struct BuiltinShadowLayer {
    Mat4 shadowView;
    Mat4 shadowProj;
    Mat4 shadowViewProj;
    geometry::Frustum validFrustum;
    geometry::Frustum splitFrustum;
    geometry::Frustum lightViewFrustum;
    geometry::AABB castLightViewBoundingBox;
    float shadowCameraFar{0};
    float splitCameraNear{0};
    float splitCameraFar{0};
    Vec4 csmAtlas;
};

// Ordered by camera address, then light address.
struct BuiltinCSMKey {
    const scene::Camera *camera{nullptr};
    const scene::DirectionalLight *light{nullptr};
    auto operator<=>(const BuiltinCSMKey &) const = default;
};

struct BuiltinCascadedShadowMap {
    std::array<BuiltinShadowLayer, 4> layers;
    BuiltinShadowLayer specialLayer;
    float shadowDistance{0};
    // The setup (or kept frame) the entry was computed in. Entries stay from one to the next (they
    // are large, and a frame asks for the same ones again) but count only in their own.
    uint64_t setup{0};
};

// The entry of (camera, light), computed on first use in a setup or kept frame and reused until the next;
// null without a light (or its node), with shadows off or planar, or without cascade layers.
const BuiltinCascadedShadowMap *getBuiltinShadowCSM(ExecutionPipeline &pipeline, const scene::Camera &camera,
                                                    const scene::DirectionalLight *mainLight);

// The frustum shadow casters of that light are culled with: the camera's own with planar
// shadows, else the cached entry's whole-range layer (fixed area or a single cascade) or the
// layer of that level; null without a cache entry or for a level past the last.
const geometry::Frustum *getBuiltinShadowFrustum(const ExecutionPipeline &pipeline, const scene::Camera &camera,
                                                 const scene::DirectionalLight *mainLight, uint32_t level);

} // namespace ox::render
