#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "math/Mat3.h"
#include "math/Mat4.h"
#include "math/Math.h"
#include "math/Quaternion.h"

namespace ox {
namespace {

::testing::AssertionResult quatNear(const Quaternion &a, const Quaternion &b, float tolerance = 1e-6F) {
    if (std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance &&
        std::fabs(a.w - b.w) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs ("
                                         << b.x << ", " << b.y << ", " << b.z << ", " << b.w << ")";
}

::testing::AssertionResult vecNear(const Vec3 &a, const Vec3 &b, float tolerance = 1e-5F) {
    if (std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
                                         << ", " << b.z << ")";
}

Quaternion axisAngle(const Vec3 &axis, float degrees) { return {axis, degrees * math::DEG_TO_RAD}; }

Vec3 rotated(const Quaternion &q, const Vec3 &v) {
    Vec3 r = v;
    r.transformQuat(q);
    return r;
}

TEST(Quaternion, ConstructionAndConstants) {
    EXPECT_TRUE(Quaternion().isIdentity());
    EXPECT_TRUE(Quaternion::ZERO.isZero());
    EXPECT_TRUE(Quaternion::identity().isIdentity());
    EXPECT_TRUE(Quaternion::zero().isZero());
    EXPECT_EQ(&Quaternion::identity(), &Quaternion::identity());

    Quaternion z;
    Quaternion::createFromAngleZ(90, &z);
    EXPECT_EQ(z, Quaternion(0, 0, 0.70710677F, 0.70710677F));
    EXPECT_TRUE(quatNear(Quaternion(Vec3(0, 0, 5), math::PI_DIV2), z));
    // A zero axis stays zero.
    EXPECT_TRUE(quatNear(Quaternion(Vec3::ZERO, math::PI), Quaternion(0, 0, 0, std::cos(math::PI_DIV2))));

    Mat4 m;
    Mat4::fromRTS(z, Vec3(1, 2, 3), Vec3(2, 2, 2), &m);
    EXPECT_TRUE(quatNear(Quaternion(m), z));
    Quaternion fromMatrix;
    Quaternion::createFromRotationMatrix(m, &fromMatrix);
    EXPECT_TRUE(quatNear(fromMatrix, z));
}

TEST(Quaternion, ProductAppliesRightOperandFirst) {
    const Quaternion aboutZ(0, 0, std::sin(math::PI_DIV4), std::cos(math::PI_DIV4));
    const Quaternion aboutX(std::sin(math::PI_DIV4), 0, 0, std::cos(math::PI_DIV4));
    Quaternion q;
    Quaternion::multiply(aboutZ, aboutX, &q);
    // x rotation first takes y to z, which the z rotation leaves alone.
    EXPECT_TRUE(vecNear(rotated(q, Vec3::UNIT_Y), Vec3::UNIT_Z));
    Quaternion inPlace = aboutZ;
    inPlace.multiply(aboutX);
    EXPECT_EQ(inPlace, q);
    EXPECT_EQ(aboutZ * aboutX, q);
    Quaternion aliased = aboutX;
    Quaternion::multiply(aboutZ, aliased, &aliased);
    EXPECT_EQ(aliased, q);
}

TEST(Quaternion, InverseAndNormalize) {
    Quaternion q(0, 0, 0, 2);
    q.inverse();
    EXPECT_EQ(q, Quaternion(-0.0F, -0.0F, -0.0F, 0.5F));
    EXPECT_TRUE(std::signbit(q.x));
    Quaternion zero(0, 0, 0, 0);
    zero.inverse();
    EXPECT_TRUE(zero.isZero());
    EXPECT_TRUE(std::signbit(zero.x));
    const Quaternion r = axisAngle(Vec3(1, 2, 3), 40);
    EXPECT_TRUE(quatNear(r * r.getInversed(), Quaternion::identity()));
    EXPECT_EQ(r.getConjugated(), Quaternion(-r.x, -r.y, -r.z, r.w));

    struct Case {
        Quaternion in;
        Quaternion out;
    };
    const Case cases[] = {
        {{0, 0, 0, 2}, {0, 0, 0, 1}},
        {{0, std::nanf(""), 0, 1}, {0, 0, 0, 0}},
        {{1e-30F, 0, 0, 0}, {0, 0, 0, 0}},  // the square underflows
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
        {{0, 3, 0, 4}, {0, 0.6F, 0, 0.8F}},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(quatNear(c.in.getNormalized(), c.out)) << c.in.x << " " << c.in.y;
    }
}

TEST(Quaternion, AxisAngleOfAQuaternion) {
    Vec3 axis(9, 9, 9);
    EXPECT_EQ(Quaternion::identity().toAxisAngle(&axis), 0.0F);
    EXPECT_EQ(axis, Vec3::ZERO);
    EXPECT_FLOAT_EQ(Quaternion(0, 0, 0, 0).toAxisAngle(&axis), math::PI);
    EXPECT_FLOAT_EQ(axisAngle(Vec3(0, 2, 0), 60).toAxisAngle(&axis), 60 * math::DEG_TO_RAD);
    EXPECT_TRUE(vecNear(axis, Vec3::UNIT_Y));
    // Normalising (0, 0, 0, 3) rounds w to just above 1; the angle must still be 0, not NaN.
    EXPECT_EQ(Quaternion(0, 0, 0, 3).toAxisAngle(&axis), 0.0F);
}

TEST(Quaternion, Slerp) {
    const Quaternion a = axisAngle(Vec3::UNIT_Y, 10);
    const Quaternion b = axisAngle(Vec3::UNIT_Y, 90);
    Quaternion out;
    Quaternion::slerp(a, b, 0.5F, &out);
    EXPECT_TRUE(quatNear(out, axisAngle(Vec3::UNIT_Y, 50)));
    // The arc is folded: a against -a gives a.
    Quaternion::slerp(a, Quaternion(-a.x, -a.y, -a.z, -a.w), 0.5F, &out);
    EXPECT_TRUE(quatNear(out, a));
    // Nearly equal inputs interpolate linearly.
    const Quaternion c(0, 0, std::sqrt(2e-7F), std::sqrt(1 - 2e-7F));
    Quaternion::slerp(Quaternion::identity(), c, 0.25F, &out);
    Quaternion lerped;
    Quaternion::lerp(Quaternion::identity(), c, 0.25F, &lerped);
    EXPECT_EQ(out, lerped);

    Quaternion::slerpForSquad(Quaternion(0, 0, 0, 1), Quaternion(0, 0, 0, -1), 0.3F, &out);
    EXPECT_EQ(out, Quaternion(0, 0, 0, 1));
    Quaternion::slerpForSquad(a, b, 0.5F, &out);
    EXPECT_TRUE(quatNear(out, axisAngle(Vec3::UNIT_Y, 50)));
    // With all four controls on one arc, squad and sqlerp stay on it.
    Quaternion::squad(a, b, a, b, 0.5F, &out);
    EXPECT_TRUE(quatNear(out, axisAngle(Vec3::UNIT_Y, 50), 1e-5F));
    Quaternion::sqlerp(a, a, b, b, 0.5F, &out);
    EXPECT_TRUE(quatNear(out, axisAngle(Vec3::UNIT_Y, 50), 1e-5F));
}

TEST(Quaternion, ApproximateSlerpFollowsSlerp) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> dist(-1.0F, 1.0F);
    for (int i = 0; i < 200; ++i) {
        const Quaternion a = Quaternion(dist(rng), dist(rng), dist(rng), dist(rng)).getNormalized();
        const Quaternion b = Quaternion(dist(rng), dist(rng), dist(rng), dist(rng)).getNormalized();
        for (float t : {0.0F, 0.1F, 0.33F, 0.5F, 0.77F, 1.0F}) {
            Quaternion exact;
            Quaternion::slerp(a, b, t, &exact);
            Quaternion approx;
            Quaternion::slerp(a.x, a.y, a.z, a.w, b.x, b.y, b.z, b.w, t, &approx.x, &approx.y, &approx.z, &approx.w);
            const Quaternion flipped(-approx.x, -approx.y, -approx.z, -approx.w);
            EXPECT_TRUE(quatNear(approx, exact, 1e-5F) || quatNear(flipped, exact, 1e-5F)) << i << " t=" << t;
        }
    }
    Quaternion out;
    Quaternion::slerp(1, 2, 3, 4, 1, 2, 3, 4, 0.5F, &out.x, &out.y, &out.z, &out.w);
    EXPECT_EQ(out, Quaternion(1, 2, 3, 4));  // equal inputs come back untouched
}

TEST(Quaternion, AngleAndRotateTowards) {
    const Quaternion target = axisAngle(Vec3::UNIT_Y, 90);
    EXPECT_FLOAT_EQ(Quaternion::angle(Quaternion::identity(), target), math::PI_DIV2);
    EXPECT_NEAR(Quaternion::angle(target, target), 0.0F, 1e-3F);  // acos is coarse next to 1
    EXPECT_EQ(Quaternion::angle(Quaternion::identity(), Quaternion::identity()), 0.0F);
    Quaternion out;
    Quaternion::rotateTowards(Quaternion::identity(), target, 45, &out);
    EXPECT_TRUE(quatNear(out, axisAngle(Vec3::UNIT_Y, 45)));
    Quaternion::rotateTowards(Quaternion::identity(), target, 180, &out);
    EXPECT_TRUE(quatNear(out, target));
    Quaternion::rotateTowards(Quaternion::identity(), target, -45, &out);
    EXPECT_TRUE(quatNear(out, axisAngle(Vec3::UNIT_Y, -45)));
    Quaternion::rotateTowards(target, target, 5, &out);
    EXPECT_EQ(out, target);
}

TEST(Quaternion, EulerAngles) {
    Quaternion q;
    Quaternion::fromEuler(0, 90, 0, &q);
    EXPECT_TRUE(vecNear(rotated(q, Vec3::UNIT_X), Vec3(0, 0, -1)));
    // x first, then z, then y.
    Quaternion::fromEuler(10, 20, 30, &q);
    const Quaternion composed = axisAngle(Vec3::UNIT_Y, 20) * axisAngle(Vec3::UNIT_Z, 30) * axisAngle(Vec3::UNIT_X, 10);
    EXPECT_TRUE(quatNear(q, composed));

    struct Case {
        Quaternion q;
        bool second;
        Vec3 euler;
    };
    const Case cases[] = {
        {{0.5F, 0.5F, 0.5F, 0.5F}, false, {0, 90, 90}},  // gimbal case
        {{0.5F, -0.5F, -0.5F, 0.5F}, false, {0, -90, -90}},
        {{0, 0, 0, 1}, true, {-180, -180, 180}},
        {{0, 0, 0, 1}, false, {0, 0, 0}},
    };
    for (const Case &c : cases) {
        Vec3 e;
        Quaternion::toEuler(c.q, c.second, &e);
        EXPECT_TRUE(vecNear(e, c.euler, 1e-4F)) << c.q.x << " " << c.second;
    }
    for (const Vec3 &e : {Vec3(10, 20, 30), Vec3(-170, 45, -80), Vec3(120, -60, 5)}) {
        Quaternion::fromEuler(e.x, e.y, e.z, &q);
        Vec3 back;
        Quaternion::toEuler(q, false, &back);
        EXPECT_TRUE(vecNear(back, e, 1e-3F));
        // The second solution is the same rotation.
        Quaternion::toEuler(q, true, &back);
        Quaternion again;
        Quaternion::fromEuler(back.x, back.y, back.z, &again);
        EXPECT_TRUE(quatNear(again, q, 1e-5F) || quatNear(Quaternion(-again.x, -again.y, -again.z, -again.w), q, 1e-5F));
    }
}

TEST(Quaternion, ViewUpAndMat3) {
    Quaternion q;
    Quaternion::fromViewUp(Vec3(1, 0, 0), &q);
    EXPECT_TRUE(vecNear(rotated(q, Vec3::UNIT_Z), Vec3::UNIT_X));
    EXPECT_TRUE(vecNear(rotated(q, Vec3::UNIT_Y), Vec3::UNIT_Y));
    Quaternion::fromViewUp(Vec3(0, 3, 0), Vec3::UNIT_Y, &q);  // degenerate frame
    EXPECT_TRUE(q.isIdentity());

    // fromMat3 recovers each branch's rotation (up to sign).
    for (const Vec3 &axis : {Vec3::UNIT_X, Vec3::UNIT_Y, Vec3::UNIT_Z, Vec3(1, -1, 2)}) {
        for (float degrees : {20.0F, 170.0F}) {
            const Quaternion r = axisAngle(axis, degrees);
            Mat3 m;
            Mat3::fromQuat(r, &m);
            Quaternion out;
            Quaternion::fromMat3(m, &out);
            EXPECT_TRUE(quatNear(out, r, 1e-5F) || quatNear(Quaternion(-out.x, -out.y, -out.z, -out.w), r, 1e-5F))
                << degrees;
        }
    }
}

TEST(Quaternion, InverseRotationTranslationScale) {
    const Quaternion r = axisAngle(Vec3(1, 2, 3), 70);
    const Vec3 t(4, -5, 6);
    const Vec3 s(2, 3, 0.5F);
    Mat4 m;
    Mat4::fromRTS(r, t, s, &m);
    Vec3 p;
    Vec3::transformMat4(Vec3(1, 2, 3), m, &p);
    Vec3 back;
    Vec3::transformInverseRTS(p, r, t, s, &back);
    EXPECT_TRUE(vecNear(back, Vec3(1, 2, 3), 1e-4F));
}

} // namespace
} // namespace ox
