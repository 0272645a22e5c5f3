#include "core/geometry/Capsule.h"

#include <algorithm>
#include <cmath>

#include "math/Mat4.h"
#include "math/Utils.h"

namespace ox::geometry {

Capsule::Capsule(float radius, float halfHeight, int axis)
: ShapeBase(ShapeEnum::SHAPE_CAPSULE), radius(radius), halfHeight(halfHeight), axis(axis), ellipseCenter0(0, halfHeight, 0),
  ellipseCenter1(0, -halfHeight, 0) {
    updateCache();
}

void Capsule::updateLocalCenter() {
    switch (axis) {
        case 0:
            ellipseCenter0.set(halfHeight, 0, 0);
            ellipseCenter1.set(-halfHeight, 0, 0);
            break;
        case 1:
            ellipseCenter0.set(0, halfHeight, 0);
            ellipseCenter1.set(0, -halfHeight, 0);
            break;
        case 2:
            ellipseCenter0.set(0, 0, halfHeight);
            ellipseCenter1.set(0, 0, -halfHeight);
            break;
        default:
            break;
    }
}

void Capsule::updateCache() {
    updateLocalCenter();
    ellipseCenter0.transformQuat(rotation);
    ellipseCenter1.transformQuat(rotation);
    ellipseCenter0 += center;
    ellipseCenter1 += center;
}

void Capsule::transform(const Mat4 &m, const Vec3 & /*pos*/, const Quaternion &rot, const Vec3 &scale, Capsule *out) const {
    const float newRadius = std::fabs(mathutils::absMaxComponent(scale)) * radius;
    const float newHalfHeight = std::max(0.0F, std::fabs(scale.y) * (halfHeight + radius) - newRadius);
    Vec3 newCenter;
    Vec3::transformMat4(center, m, &newCenter);
    Quaternion newRotation;
    Quaternion::multiply(rotation, rot, &newRotation);
    out->radius = newRadius;
    out->halfHeight = newHalfHeight;
    out->center = newCenter;
    out->rotation = newRotation;
    out->axis = axis;
    out->updateCache();
}

} // namespace ox::geometry
