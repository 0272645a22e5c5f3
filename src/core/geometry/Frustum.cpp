#include "core/geometry/Frustum.h"

#include <cmath>

#include "core/geometry/AABB.h"
#include "math/Mat4.h"

namespace ox::geometry {

namespace {

// Clip-space cube corners in vertex order: near face (z = -1) first, then the far face.
constexpr Vec3 CLIP_CORNERS[8] = {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1},
                                  {1, 1, 1},  {-1, 1, 1},  {-1, -1, 1},  {1, -1, 1}};

// The three vertices that define each plane, so that its normal points inwards.
constexpr int PLANE_VERTICES[6][3] = {{1, 6, 5}, {3, 4, 7}, {6, 3, 7}, {0, 5, 4}, {2, 0, 3}, {7, 5, 6}};

// Near face at z = -near with half sizes (nx, ny), far face at z = -far with (fx, fy).
void buildCorners(Frustum *out, float nx, float ny, float near, float fx, float fy, float far, const Mat4 &transform) {
    const Vec3 local[8] = {{nx, ny, -near}, {-nx, ny, -near}, {-nx, -ny, -near}, {nx, -ny, -near},
                           {fx, fy, -far},  {-fx, fy, -far},  {-fx, -fy, -far},  {fx, -fy, -far}};
    for (int i = 0; i < 8; ++i) Vec3::transformMat4(local[i], transform, &out->vertices[i]);
    out->updatePlanes();
}

} // namespace

Frustum::Frustum() : ShapeBase(ShapeEnum::SHAPE_FRUSTUM) { init(); }

Frustum::Frustum(const Frustum &other) : ShapeBase(other) {
    init();
    *this = other;
}

Frustum &Frustum::operator=(const Frustum &other) {
    if (this == &other) return *this;
    vertices = other.vertices;
    for (int i = 0; i < 6; ++i) Plane::copy(planes[i], *other.planes[i]);
    return *this;
}

Frustum::~Frustum() {
    for (Plane *p : planes) p->release();
}

void Frustum::init() {
    // Planes are tiny; running out of memory here is as fatal as anywhere else in the engine.
    for (Plane *&p : planes) {
        p = new Plane();
        p->addRef();
    }
}

Frustum *Frustum::createOrthographic(Frustum *out, float width, float height, float near, float far, const Mat4 &transform) {
    const float hw = width * 0.5F;
    const float hh = height * 0.5F;
    buildCorners(out, hw, hh, near, hw, hh, far, transform);
    return out;
}

Frustum *Frustum::createPerspective(Frustum *out, float fov, float aspect, float near, float far, const Mat4 &transform) {
    const float ty = std::tan(fov * 0.5F);
    const float tx = aspect * ty;
    buildCorners(out, near * tx, near * ty, near, far * tx, far * ty, far, transform);
    return out;
}

Frustum *Frustum::createFromAABB(Frustum *out, const AABB &aabb) {
    Vec3 l;
    Vec3 u;
    aabb.getBoundary(&l, &u);
    out->vertices = {Vec3{u.x, u.y, -l.z}, {l.x, u.y, -l.z}, {l.x, l.y, -l.z}, {u.x, l.y, -l.z},
                     {u.x, u.y, -u.z},     {l.x, u.y, -u.z}, {l.x, l.y, -u.z}, {u.x, l.y, -u.z}};
    out->updatePlanes();
    return out;
}

void Frustum::update(const Mat4 &m, const Mat4 &inv) {
    const float *e = m.m;
    // Rows of the column-major matrix; each plane is r3 + r_k or r3 - r_k.
    for (int i = 0; i < 6; ++i) {
        const int k = i / 2;
        const float sign = (i % 2 == 0) ? 1.0F : -1.0F;
        const float x = e[3] + sign * e[k];
        const float y = e[7] + sign * e[4 + k];
        const float z = e[11] + sign * e[8 + k];
        const float w = e[15] + sign * e[12 + k];
        const float s = 1.0F / std::sqrt(x * x + y * y + z * z);
        planes[i]->n.set(x * s, y * s, z * s);
        planes[i]->d = -w * s;
    }
    for (int i = 0; i < 8; ++i) Vec3::transformMat4(CLIP_CORNERS[i], inv, &vertices[i]);
}

void Frustum::transform(const Mat4 &m) {
    for (Vec3 &v : vertices) Vec3::transformMat4(v, m, &v);
    updatePlanes();
}

void Frustum::updatePlanes() {
    for (int i = 0; i < 6; ++i) {
        const int *idx = PLANE_VERTICES[i];
        planes[i]->define(vertices[idx[0]], vertices[idx[1]], vertices[idx[2]]);
    }
}

} // namespace ox::geometry
