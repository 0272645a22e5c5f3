#include <cmath>

#include "GeometryTestSupport.h"
#include "math/Math.h"
#include "core/geometry/AABB.h"
#include "core/geometry/Capsule.h"
#include "core/geometry/Frustum.h"
#include "core/geometry/Line.h"
#include "core/geometry/OBB.h"
#include "core/geometry/Ray.h"
#include "core/geometry/Sphere.h"
#include "core/geometry/Spline.h"
#include "core/geometry/Triangle.h"
#include "math/Mat4.h"

namespace ox::geometry::test {
namespace {

TEST(ShapesTest, TypeCodesAreDistinctPowersOfTwo) {
    Frustum frustum;
    const ShapeBase *shapes[] = {new Ray(), new Line(), new Sphere(), new AABB(), new OBB(), new Plane(), new Triangle(), &frustum, new Capsule(), new Spline()};
    const uint32_t expected[] = {1, 2, 4, 8, 16, 32, 64, 128, 512, 1024};
    for (size_t i = 0; i < std::size(shapes); ++i) {
        EXPECT_EQ(static_cast<uint32_t>(shapes[i]->getType()), expected[i]) << i;
        EXPECT_EQ(shapes[i]->getRefCount(), 0U);
    }
    for (size_t i = 0; i < std::size(shapes); ++i) {
        if (shapes[i] != &frustum) delete shapes[i];
    }
}

TEST(ShapesTest, CopyKeepsTypeAssignmentCopiesGeometryOnly) {
    auto *accurate = new Frustum();
    accurate->addRef();
    accurate->setType(ShapeEnum::SHAPE_FRUSTUM_ACCURATE);
    Frustum::createOrthographic(accurate, 2, 2, 1, 3, Mat4::IDENTITY);
    Frustum copy(*accurate);
    EXPECT_EQ(copy.getType(), ShapeEnum::SHAPE_FRUSTUM_ACCURATE);
    EXPECT_EQ(copy.getRefCount(), 0U);
    EXPECT_EQ(copy.vertices[6], accurate->vertices[6]);
    Frustum plain;
    plain = *accurate;
    EXPECT_EQ(plain.getType(), ShapeEnum::SHAPE_FRUSTUM);
    EXPECT_EQ(plain.vertices[0], accurate->vertices[0]);
    // Each frustum owns its planes: changing the source leaves the copies alone.
    Plane *const ownPlane = plain.planes[0];
    accurate->planes[0]->d = 42;
    EXPECT_EQ(plain.planes[0], ownPlane);
    EXPECT_FLOAT_EQ(plain.planes[0]->d, -1);
    EXPECT_FLOAT_EQ(copy.planes[0]->d, -1);
    // A reference taken to a plane outlives nothing: it stays valid while its frustum lives.
    Plane *held = accurate->planes[1];
    held->addRef();
    accurate->release();
    EXPECT_EQ(held->getRefCount(), 1U);
    held->release();
}

TEST(ShapesTest, SphereMerges) {
    Sphere s;
    EXPECT_EQ(s._radius, -1);
    s.mergePoint(Vec3(1, 2, 3));
    EXPECT_EQ(s._center, Vec3(1, 2, 3));
    EXPECT_EQ(s._radius, 0);
    s.mergePoint(Vec3(1, 2, 3));
    EXPECT_EQ(s._radius, 0);
    s.mergePoint(Vec3(3, 2, 3));
    expectNear(s._center, Vec3(2, 2, 3));
    EXPECT_FLOAT_EQ(s._radius, 1);

    Sphere kept(5, 5, 5, 2);
    kept.merge({});
    EXPECT_EQ(kept._center, Vec3(5, 5, 5));
    kept.merge({Vec3(0, 0, 0), Vec3(2, 0, 0)});
    expectNear(kept._center, Vec3(1, 0, 0));
    EXPECT_FLOAT_EQ(kept._radius, 1);

    Sphere defined;
    defined.define(AABB(1, 1, 1, 0, 0, 0));
    EXPECT_EQ(defined._center, Vec3(1, 1, 1));
    EXPECT_EQ(defined._radius, 0);
    defined.define(AABB(0, 0, 0, 1, 2, 2));
    expectNear(defined._center, Vec3(0, 0, 0));
    EXPECT_FLOAT_EQ(defined._radius, 3);

    Sphere out;
    Sphere(0, 0, 0, 1).transform(Mat4::IDENTITY, Vec3(), Quaternion(), Vec3(-5, 2, 1), &out);
    EXPECT_FLOAT_EQ(out._radius, 2); // signed largest component
}

TEST(ShapesTest, BoxOperations) {
    AABB box(0, 0, 0, 1, 1, 1);
    EXPECT_TRUE(box.contain(Vec3(1, 0, -1)));
    EXPECT_FALSE(box.contain(Vec3(1.001F, 0, 0)));
    box.merge(Vec3(3, 0, 0));
    expectNear(box.center, Vec3(1, 0, 0));
    expectNear(box.halfExtents, Vec3(2, 1, 1));

    AABB merged;
    AABB::merge(&merged, AABB(0, 0, 0, 1, 1, 1), AABB(4, 0, 0, 1, 1, 1));
    expectNear(merged.center, Vec3(2, 0, 0));
    expectNear(merged.halfExtents, Vec3(3, 1, 1));

    // A quarter turn about z with a translation swaps the x and y extents.
    Mat4 m;
    Mat4::createRotationZ(math::PI_DIV2, &m);
    m.m[12] = 10;
    AABB turned;
    AABB(1, 0, 0, 1, 2, 3).transform(m, &turned);
    expectNear(turned.center, Vec3(10, 1, 0));
    expectNear(turned.halfExtents, Vec3(2, 1, 3));

    Sphere bound;
    AABB::toBoundingSphere(&bound, AABB(1, 2, 3, 2, 3, 6));
    EXPECT_EQ(bound._center, Vec3(1, 2, 3));
    EXPECT_FLOAT_EQ(bound._radius, 7);
}

TEST(ShapesTest, PlaneOperations) {
    Plane out(0, 0, 0, 5);
    Plane::normalize(&out, Plane(0, 0, 0, 3));
    EXPECT_EQ(out.d, 5); // a zero normal leaves the distance alone
    Plane::normalize(&out, Plane(0, 2, 0, 4));
    EXPECT_EQ(out.n, Vec3(0, 1, 0));
    EXPECT_EQ(out.d, 2);

    Plane p;
    Plane::fromPoints(&p, Vec3(0, 1, 0), Vec3(1, 1, 0), Vec3(0, 1, -1));
    expectNear(p.n, Vec3(0, 1, 0));
    EXPECT_FLOAT_EQ(p.d, 1);
    EXPECT_FLOAT_EQ(p.distance(Vec3(3, 4, 5)), 3);

    // Moving the plane y = 1 up by 2 gives y = 3.
    Mat4 up;
    Mat4::createTranslation(0, 2, 0, &up);
    p.transform(up);
    expectNear(p.n, Vec3(0, 1, 0));
    EXPECT_NEAR(p.d, 3, 1e-6);

    Plane::fromNormalAndPoint(&p, Vec3(0, 2, 0), Vec3(0, 3, 0));
    EXPECT_EQ(p.n, Vec3(0, 2, 0));
    EXPECT_EQ(p.d, 6);

    Ray r;
    Ray::fromPoints(&r, Vec3(1, 1, 1), Vec3(1, 1, 5));
    EXPECT_EQ(r.d, Vec3(0, 0, 1));
    Vec3 hit;
    Ray(0, 0, 0, 0, 0, 4).computeHit(&hit, 2);
    EXPECT_EQ(hit, Vec3(0, 0, 2));
}

bool allInward(const Frustum &f, const Vec3 &inside) {
    for (const Plane *p : f.planes) {
        if (!(p->distance(inside) > 0)) return false;
    }
    return true;
}

TEST(ShapesTest, OrthographicFrustum) {
    Frustum f;
    Frustum::createOrthographic(&f, 2, 2, 1, 3, Mat4::IDENTITY);
    EXPECT_EQ(f.vertices[0], Vec3(1, 1, -1));
    EXPECT_EQ(f.vertices[6], Vec3(-1, -1, -3));
    expectNear(f.planes[0]->n, Vec3(1, 0, 0));
    EXPECT_FLOAT_EQ(f.planes[0]->d, -1);
    expectNear(f.planes[4]->n, Vec3(0, 0, -1));
    EXPECT_FLOAT_EQ(f.planes[4]->d, 1);
    expectNear(f.planes[5]->n, Vec3(0, 0, 1));
    EXPECT_FLOAT_EQ(f.planes[5]->d, -3);
    for (const Plane *p : f.planes) EXPECT_FLOAT_EQ(p->distance(Vec3(0, 0, -2)), 1);
}

TEST(ShapesTest, FrustumBuilders) {
    Mat4 m;
    Mat4::createTranslation(1, 2, 3, &m);
    Frustum perspective;
    Frustum::createPerspective(&perspective, 1.0F, 1.5F, 0.5F, 20, m);
    Frustum split;
    split.split(0.5F, 20, 1.5F, 1.0F, m);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(split.vertices[i], perspective.vertices[i]);
    EXPECT_TRUE(allInward(perspective, Vec3(1, 2, -2)));

    Frustum box;
    Frustum::createFromAABB(&box, AABB(0, 0, 3.5F, 1, 1, 1.5F));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(box.vertices[i].z, -2);
    for (int i = 4; i < 8; ++i) EXPECT_EQ(box.vertices[i].z, -5);
    EXPECT_EQ(box.vertices[0], Vec3(1, 1, -2));

    // Transforming keeps the planes inward.
    Mat4 turn;
    Mat4::createRotationY(0.7F, &turn);
    box.transform(turn);
    Vec3 inside(0, 0, -3.5F);
    Vec3::transformMat4(inside, turn, &inside);
    EXPECT_TRUE(allInward(box, inside));
}

TEST(ShapesTest, UpdateFromViewProjectionKeepsNearFaceFirstAndInwardPlanes) {
    Mat4 proj;
    Mat4::createPerspective(math::PI_DIV3, 1.0F, 1.0F, 10.0F, true, -1.0F, 1.0F, 0, &proj);
    Mat4 view;
    Mat4::createTranslation(0, 0, -5, &view);
    Mat4 viewProj;
    Mat4::multiply(proj, view, &viewProj);
    Frustum f;
    f.update(viewProj, viewProj.getInversed());
    // The camera sits at z = 5 looking down -z: near face at z = 4, far face at z = -5.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(f.vertices[i].z, 4, 1e-3) << i;
    for (int i = 4; i < 8; ++i) EXPECT_NEAR(f.vertices[i].z, -5, 1e-2) << i;
    EXPECT_GT(f.vertices[0].x, 0);
    EXPECT_GT(f.vertices[0].y, 0);
    EXPECT_LT(f.vertices[6].x, 0);
    const Vec3 inside(0, 0, 0);
    EXPECT_TRUE(allInward(f, inside));
    // Rebuilding the planes from the corners agrees with the matrix planes.
    Frustum rebuilt(f);
    rebuilt.updatePlanes();
    for (int i = 0; i < 6; ++i) {
        expectNear(rebuilt.planes[i]->n, f.planes[i]->n, 1e-3F);
        EXPECT_NEAR(rebuilt.planes[i]->d, f.planes[i]->d, 1e-2) << i;
    }
}

TEST(ShapesTest, CapsuleTransformUsesScaleYForTheHalfHeight) {
    const Capsule c(1, 2, 0);
    EXPECT_EQ(c.ellipseCenter0, Vec3(2, 0, 0));
    EXPECT_EQ(c.ellipseCenter1, Vec3(-2, 0, 0));
    Mat4 m;
    Mat4::createTranslation(0, 5, 0, &m);
    Capsule out;
    c.transform(m, Vec3(), Quaternion(), Vec3(2, 1, 1), &out);
    EXPECT_FLOAT_EQ(out.radius, 2);
    EXPECT_FLOAT_EQ(out.halfHeight, 1); // max(0, (2 + 1) - 2 * 1)
    EXPECT_EQ(out.center, Vec3(0, 5, 0));
    expectNear(out.ellipseCenter0, Vec3(1, 5, 0));
    expectNear(out.ellipseCenter1, Vec3(-1, 5, 0));

    Capsule turned(0.5F, 1, 1);
    turned.rotation = Quaternion(Vec3(0, 0, 1), math::PI_DIV2);
    turned.center = Vec3(0, 0, 3);
    turned.updateCache();
    expectNear(turned.ellipseCenter0, Vec3(-1, 0, 3));
}

} // namespace
} // namespace ox::geometry::test
