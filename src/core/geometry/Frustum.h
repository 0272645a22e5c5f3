#pragma once

#include <array>

#include "core/geometry/Plane.h"
#include "core/geometry/ShapeBase.h"
#include "math/Vec3.h"

namespace ox {
class Mat4;
}

namespace ox::geometry {

class AABB;

// A view volume: eight corners (near face 0-3, far face 4-7: right-top, left-top, left-bottom,
// right-bottom) and six planes (left, right, bottom, top, near, far) whose normals point
// inwards. The frustum owns its six plane objects for its whole life; operations rewrite them
// in place, so a reference taken to one stays valid.
class Frustum final : public ShapeBase {
public:
    Frustum();
    Frustum(const Frustum &other);
    Frustum &operator=(const Frustum &other);
    ~Frustum() override;

    static Frustum *createOrthographic(Frustum *out, float width, float height, float near, float far, const Mat4 &transform);
    static Frustum *createOrtho(Frustum *out, float width, float height, float near, float far, const Mat4 &transform) {
        return createOrthographic(out, width, height, near, far, transform);
    }
    // fov is the full vertical angle in radians.
    static Frustum *createPerspective(Frustum *out, float fov, float aspect, float near, float far, const Mat4 &transform);
    static Frustum *createFromAABB(Frustum *out, const AABB &aabb);

    void createOrthographic(float width, float height, float near, float far, const Mat4 &transform) {
        createOrthographic(this, width, height, near, far, transform);
    }
    void createOrtho(float width, float height, float near, float far, const Mat4 &transform) {
        createOrthographic(this, width, height, near, far, transform);
    }
    void split(float start, float end, float aspect, float fov, const Mat4 &transform) {
        createPerspective(this, fov, aspect, start, end, transform);
    }
    // From a view-projection matrix and its inverse: planes from the matrix rows, corners from
    // the clip cube, both in the builders' order.
    void update(const Mat4 &m, const Mat4 &inv);
    void transform(const Mat4 &m);
    void updatePlanes();

    // Nothing is ever null: the planes are made with the frustum.
    const Plane &plane(int i) const { return *planes[i]; }

    std::array<Vec3, 8> vertices;
    std::array<Plane *, 6> planes{};

private:
    void init();
};

} // namespace ox::geometry
