#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "GeometryTestSupport.h"
#include "math/Math.h"
#include "core/geometry/Capsule.h"
#include "core/geometry/OBB.h"
#include "core/geometry/PackedFrustum.h"
#include "core/geometry/Volume.h"
#include "math/Mat4.h"
#include "math/Quaternion.h"

namespace ox::geometry::test {
namespace {

OBB makeObb(const Vec3 &center, const Vec3 &half, float angleZ = 0) {
    OBB obb;
    obb.center = center;
    obb.halfExtents = half;
    const float c = std::cos(angleZ);
    const float s = std::sin(angleZ);
    obb.orientation.set(c, s, 0, -s, c, 0, 0, 0, 1);
    return obb;
}

// Orthographic box from z = -1 to z = -3, x and y in [-1, 1].
Frustum orthoFrustum() {
    Frustum f;
    Frustum::createOrthographic(&f, 2, 2, 1, 3, Mat4::IDENTITY);
    return f;
}

TEST(VolumeTest, ContactsAndPlaneSides) {
    EXPECT_TRUE(aabbWithAABB(AABB(0, 0, 0, 1, 1, 1), AABB(2, 0, 0, 1, 1, 1)));
    EXPECT_FALSE(aabbWithAABB(AABB(0, 0, 0, 1, 1, 1), AABB(2.01F, 0, 0, 1, 1, 1)));
    EXPECT_FALSE(sphereWithSphere(Sphere(0, 0, 0, 1), Sphere(2, 0, 0, 1)));
    EXPECT_TRUE(sphereWithSphere(Sphere(0, 0, 0, 1), Sphere(1.99F, 0, 0, 1)));
    EXPECT_TRUE(sphereAABB(Sphere(2.5F, 0, 0, 1), AABB(0, 0, 0, 2, 2, 2)));
    EXPECT_FALSE(sphereAABB(Sphere(3, 0, 0, 1), AABB(0, 0, 0, 2, 2, 2)));
    EXPECT_TRUE(sphereOBB(Sphere(1.9F, 0, 0, 0.5F), makeObb(Vec3(), Vec3(1, 1, 1), math::PI_DIV4)));
    EXPECT_FALSE(sphereOBB(Sphere(2, 0, 0, 0.5F), makeObb(Vec3(), Vec3(1, 1, 1), math::PI_DIV4)));

    const Plane up(0, 1, 0, 1);
    const struct {
        const char *name;
        int actual;
        int expected;
    } sides[] = {
        {"top face on the plane", aabbPlane(AABB(0, 0, 0, 1, 1, 1), up), 1},
        {"just above", aabbPlane(AABB(0, 2.001F, 0, 1, 1, 1), up), 0},
        {"below by more than its height", aabbPlane(AABB(0, -1.5F, 0, 1, 1, 1), up), -1},
        {"sphere crossing", spherePlane(Sphere(0, 1.5F, 0, 1), up), 1},
        {"sphere above", spherePlane(Sphere(0, 2.5F, 0, 1), up), 0},
        {"normal of length two doubles the radius", spherePlane(Sphere(0, 1.5F, 0, 1), Plane(0, 2, 0, 4.5F)), 1},
        {"sphere below", spherePlane(Sphere(0, -0.5F, 0, 1), up), -1},
        {"turned box reaching down", obbPlane(makeObb(Vec3(0, 2.3F, 0), Vec3(1, 1, 1), math::PI_DIV4), up), 1},
        {"turned box above", obbPlane(makeObb(Vec3(0, 2.5F, 0), Vec3(1, 1, 1), math::PI_DIV4), up), 0},
    };
    for (const auto &c : sides) EXPECT_EQ(c.actual, c.expected) << c.name;
}

TEST(VolumeTest, FrustumTests) {
    const Frustum f = orthoFrustum();
    EXPECT_TRUE(aabbFrustum(AABB(0, 0, -2, 0.5F, 0.5F, 0.5F), f));
    EXPECT_TRUE(aabbFrustum(AABB(1.4F, 0, -2, 0.5F, 0.5F, 0.5F), f));
    EXPECT_FALSE(aabbFrustum(AABB(1.6F, 0, -2, 0.5F, 0.5F, 0.5F), f));
    EXPECT_TRUE(aabbFrustumCompletelyInside(AABB(0, 0, -2, 0.5F, 0.5F, 0.5F), f));
    EXPECT_FALSE(aabbFrustumCompletelyInside(AABB(0.5F, 0, -2, 0.5F, 0.5F, 0.5F), f)); // touches the right plane
    EXPECT_TRUE(sphereFrustum(Sphere(1.9F, 0, -2, 1), f));
    EXPECT_FALSE(sphereFrustum(Sphere(2.1F, 0, -2, 1), f));
    EXPECT_TRUE(obbFrustum(makeObb(Vec3(1.5F, 0, -2), Vec3(0.5F, 0.5F, 0.5F), math::PI_DIV4), f));
    EXPECT_FALSE(obbFrustum(makeObb(Vec3(1.8F, 0, -2), Vec3(0.5F, 0.5F, 0.5F), math::PI_DIV4), f));
    EXPECT_TRUE(obbPoint(makeObb(Vec3(), Vec3(1, 1, 1)), Vec3(0.99F, 0, 0)));
    EXPECT_FALSE(obbPoint(makeObb(Vec3(), Vec3(1, 1, 1)), Vec3(1, 0, 0)));

    // A box beyond the far corner of a perspective frustum (x and y reach 10 there): outside
    // the frustum, yet no single plane has it wholly behind.
    Frustum perspective;
    Frustum::createPerspective(&perspective, math::PI_DIV2, 1, 1, 10, Mat4::IDENTITY);
    const AABB corner(20.25F, 20.25F, -19.5F, 9.75F, 9.75F, 10.5F);
    EXPECT_TRUE(aabbFrustum(corner, perspective));
    EXPECT_FALSE(aabbFrustumAccurate(corner, perspective));
    EXPECT_FALSE(obbFrustumAccurate(makeObb(corner.center, corner.halfExtents), perspective));
    // Near the corner but reaching into the frustum: kept.
    const AABB reaching(19.75F, 19.75F, -19.5F, 9.75F, 9.75F, 10.5F);
    EXPECT_TRUE(aabbFrustumAccurate(reaching, perspective));
    EXPECT_TRUE(aabbFrustumAccurate(AABB(0, 0, -5, 0.5F, 0.5F, 0.5F), perspective)); // strictly inside

    // The sphere's accurate test rejects a sphere near an edge whose nearest point lies outside.
    const Sphere edge(1.6F, 1.6F, -2, 0.7F);
    EXPECT_TRUE(sphereFrustum(edge, f));
    EXPECT_FALSE(sphereFrustumAccurate(edge, f));

    // The frustum's type picks the plain or the accurate test.
    Frustum orthoDyn = orthoFrustum();
    Frustum perspectiveDyn(perspective);
    const OBB obbCorner = makeObb(corner.center, corner.halfExtents);
    EXPECT_TRUE(dynSphereFrustum(edge, orthoDyn));
    EXPECT_TRUE(dynAabbFrustum(corner, perspectiveDyn));
    EXPECT_TRUE(dynObbFrustum(obbCorner, perspectiveDyn));
    orthoDyn.setType(ShapeEnum::SHAPE_FRUSTUM_ACCURATE);
    perspectiveDyn.setType(ShapeEnum::SHAPE_FRUSTUM_ACCURATE);
    EXPECT_FALSE(dynSphereFrustum(edge, orthoDyn));
    EXPECT_FALSE(dynAabbFrustum(corner, perspectiveDyn));
    EXPECT_FALSE(dynObbFrustum(obbCorner, perspectiveDyn));
    EXPECT_EQ(Sphere(0, 0, -2, 0.5F).intersect(f), true);
    EXPECT_EQ(Sphere(0, 5, 0, 0.5F).intersect(Plane(0, 1, 0, 1)), 0);
}

// A perspective camera at (3, 2, 8) looking at the origin.
Frustum perspectiveAtOrigin() {
    Mat4 proj;
    Mat4::createPerspective(1.0F, 1.3F, 0.5F, 30.0F, true, -1.0F, 1.0F, 0, &proj);
    Mat4 view;
    Mat4::createLookAt(Vec3(3, 2, 8), Vec3(0, 0, 0), Vec3(0, 1, 0), &view);
    Mat4 viewProj;
    Mat4::multiply(proj, view, &viewProj);
    Frustum f;
    f.update(viewProj, viewProj.getInversed());
    return f;
}

TEST(VolumeTest, AccurateFrustumTestKeepsEverythingThePlainOneKeepsThatIsVisible) {
    const Frustum f = perspectiveAtOrigin();
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-25, 25);
    std::uniform_real_distribution<float> size(0.1F, 4);
    int kept = 0;
    int refined = 0;
    for (int i = 0; i < 20000; ++i) {
        const AABB box(pos(rng), pos(rng), pos(rng), size(rng), size(rng), size(rng));
        const bool plain = aabbFrustum(box, f);
        const bool accurate = aabbFrustumAccurate(box, f);
        ASSERT_FALSE(accurate && !plain) << i;
        kept += accurate ? 1 : 0;
        refined += plain && !accurate ? 1 : 0;
        // A box that holds a point strictly inside the frustum is never rejected.
        if (box.contain(f.vertices[0] * 0.5F + f.vertices[6] * 0.5F)) {
            ASSERT_TRUE(accurate) << i;
        }
    }
    EXPECT_GT(kept, 100);
    EXPECT_GT(refined, 0);
}

// Culling tests every model against a frustum packed once: it must answer as the plane by plane
// tests do for every box, most of all those that touch a plane to the last bit, and for boxes
// script gave NaN, infinite or negative sizes.
TEST(VolumeTest, PackedFrustumAnswersAsThePlaneByPlaneTests) {
    Frustum perspective = perspectiveAtOrigin();
    Quaternion rotation;
    Quaternion::fromEuler(30, -40, 10, &rotation);
    Mat4 turned;
    Mat4::fromRT(rotation, Vec3(1, -2, 3), &turned);
    Frustum ortho;
    Frustum::createOrthographic(&ortho, 7, 5, 0.1F, 20, turned);

    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<AABB> boxes{AABB(nan, 0, -2, 1, 1, 1), AABB(0, 0, -2, nan, 1, 1), AABB(inf, 0, -2, 1, 1, 1),
                            AABB(-inf, inf, 0, 1, 1, 1), AABB(0, 0, -2, inf, inf, inf), AABB(0, 0, -5, -1, -1, -1),
                            AABB(0, 0, -5, 0, 0, 0), AABB(3e38F, -3e38F, 3e38F, 3e38F, 3e38F, 3e38F)};
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> pos(-25, 25);
    std::uniform_real_distribution<float> size(0, 4);
    std::uniform_int_distribution<int> planeOf(0, 5);
    std::uniform_int_distribution<int> ulps(-3, 3);
    for (const Frustum *f : {&perspective, &ortho}) {
        for (int i = 0; i < 20000; ++i) {
            AABB box(pos(rng), pos(rng), pos(rng), size(rng), size(rng), size(rng));
            if (i % 2 == 0) {
                // Slide the box along a normal until its far side sits on the plane, give or take a few bits.
                const Plane &p = f->plane(planeOf(rng));
                const float r = box.halfExtents.x * std::fabs(p.n.x) + box.halfExtents.y * std::fabs(p.n.y) +
                                box.halfExtents.z * std::fabs(p.n.z);
                float shift = p.d - p.n.dot(box.center) - (i % 4 == 0 ? r : -r);
                for (int k = ulps(rng); k != 0; k += k > 0 ? -1 : 1) shift = std::nextafter(shift, k > 0 ? inf : -inf);
                box.center = box.center + p.n * shift;
            }
            boxes.push_back(box);
        }
    }
    // Both packings, the wide one where this processor runs it.
    const auto answersAsPlaneByPlane = [&]<typename Packed>() {
        int touching = 0;
        int inside = 0;
        for (const Frustum *f : {&perspective, &ortho}) {
            const Packed packed(*f);
            for (size_t i = 0; i < boxes.size(); ++i) {
                ASSERT_EQ(packed.touches(boxes[i]), aabbFrustum(boxes[i], *f)) << i;
                ASSERT_EQ(packed.containsWhole(boxes[i]), aabbFrustumCompletelyInside(boxes[i], *f)) << i;
                const PackedFrustum::Overlap overlap = packed.overlap(boxes[i]);
                ASSERT_EQ(overlap.touches, aabbFrustum(boxes[i], *f)) << i;
                ASSERT_EQ(overlap.containsWhole, aabbFrustumCompletelyInside(boxes[i], *f)) << i;
                touching += packed.touches(boxes[i]) ? 1 : 0;
                inside += packed.containsWhole(boxes[i]) ? 1 : 0;
            }
        }
        EXPECT_GT(touching, 1000);
        EXPECT_GT(inside, 100);
        // A group answers for each of its frustums as that frustum alone, whatever its size.
        const Frustum *four[] = {&ortho, &perspective, &ortho, &perspective};
        for (int count = 0; count <= 4; ++count) {
            const typename Packed::Group group(four, count);
            for (size_t i = 0; i < boxes.size(); ++i) {
                const GroupOverlap overlap = group.overlap(boxes[i]);
                ASSERT_EQ(overlap.touching >> count, 0U) << count;
                ASSERT_EQ(overlap.containing >> count, 0U) << count;
                for (int t = 0; t < count; ++t) {
                    ASSERT_EQ((overlap.touching >> t) & 1U, aabbFrustum(boxes[i], *four[t]) ? 1U : 0U) << i << " of " << t;
                    ASSERT_EQ((overlap.containing >> t) & 1U, aabbFrustumCompletelyInside(boxes[i], *four[t]) ? 1U : 0U)
                        << i << " of " << t;
                }
            }
        }
    };
    {
        SCOPED_TRACE("four lanes");
        answersAsPlaneByPlane.operator()<PackedFrustum>();
    }
    if (runsWidePackedFrustum()) {
        SCOPED_TRACE("eight lanes");
        answersAsPlaneByPlane.operator()<WidePackedFrustum>();
    }
}

TEST(VolumeTest, SeparatingAxisTests) {
    const OBB a = makeObb(Vec3(), Vec3(1, 1, 1), math::PI_DIV4);
    const OBB b = makeObb(Vec3(1.5F, 0, 0), Vec3(1, 1, 1), math::PI_DIV4);
    EXPECT_TRUE(obbWithOBB(a, b)); // parallel axes give zero cross products
    EXPECT_FALSE(obbWithOBB(a, makeObb(Vec3(2.9F, 0, 0), Vec3(1, 1, 1), math::PI_DIV4)));
    EXPECT_TRUE(aabbWithOBB(AABB(2.3F, 0, 0, 1, 1, 1), a)); // the turned box reaches x = 1.41
    EXPECT_FALSE(aabbWithOBB(AABB(2.5F, 0, 0, 1, 1, 1), a));
    EXPECT_FALSE(aabbWithOBB(AABB(-5, -5, -5, 1, 1, 1), makeObb(Vec3(-1, -1, -1), Vec3(0.5F, 0.5F, 0.5F))));

    Capsule cap(0.5F, 1, 1);
    cap.center = Vec3(2, 0, 0);
    cap.updateCache();
    EXPECT_TRUE(obbCapsule(makeObb(Vec3(), Vec3(1.6F, 1, 1)), cap));
    EXPECT_FALSE(obbCapsule(makeObb(Vec3(), Vec3(1.4F, 1, 1)), cap));
    Capsule point(0.5F, 0, 1);
    point.center = Vec3(1.4F, 0, 0);
    point.updateCache();
    EXPECT_TRUE(obbCapsule(makeObb(Vec3(), Vec3(1, 1, 1)), point));
}

TEST(VolumeTest, CapsuleContacts) {
    Capsule flat(1, 0, 1);
    flat.center = Vec3(3, 0, 0);
    flat.ellipseCenter0 = flat.ellipseCenter1 = Vec3(0, 0, 0); // stale cache: the centre is used
    EXPECT_TRUE(sphereCapsule(Sphere(4.5F, 0, 0, 1), flat));
    EXPECT_FALSE(sphereCapsule(Sphere(0.5F, 0, 0, 1), flat));

    const Capsule upright(1, 2, 1);
    EXPECT_TRUE(sphereCapsule(Sphere(0, 3.9F, 0, 1), upright));
    EXPECT_FALSE(sphereCapsule(Sphere(0, 4, 0, 1), upright));

    Capsule other(1, 2, 1);
    other.center = Vec3(2, 0, 0);
    other.updateCache();
    EXPECT_FALSE(capsuleWithCapsule(upright, other)); // side by side at exactly r1 + r2
    other.center = Vec3(1.99F, 0, 0);
    other.updateCache();
    EXPECT_TRUE(capsuleWithCapsule(upright, other));

    Capsule crossing(0.5F, 2, 0);
    crossing.center = Vec3(0, 1, 1.4F);
    crossing.updateCache();
    EXPECT_TRUE(capsuleWithCapsule(upright, crossing));
    crossing.center = Vec3(0, 1, 1.6F);
    crossing.updateCache();
    EXPECT_FALSE(capsuleWithCapsule(upright, crossing));
}

} // namespace
} // namespace ox::geometry::test
