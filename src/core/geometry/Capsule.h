#pragma once

#include "core/geometry/ShapeBase.h"
#include "math/Quaternion.h"
#include "math/Vec3.h"

namespace ox {
class Mat4;
}

namespace ox::geometry {

// Two end spheres of one radius joined by a cylinder along a local axis (0 x, 1 y, 2 z); the
// end centres are cached in world space by updateCache.
class Capsule final : public ShapeBase {
public:
    explicit Capsule(float radius = 0.5F, float halfHeight = 0.5F, int axis = 1);

    void updateCache();
    void updateLocalCenter();
    // The half height is scaled by scale.y whatever the axis.
    void transform(const Mat4 &m, const Vec3 &pos, const Quaternion &rot, const Vec3 &scale, Capsule *out) const;

    float radius{0.5F};
    float halfHeight{0.5F};
    int axis{1};
    Vec3 center;
    Quaternion rotation;
    Vec3 ellipseCenter0;
    Vec3 ellipseCenter1;
};

} // namespace ox::geometry
