#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "scene/PunctualLights.h"
#include "scene/SceneTestSupport.h"

namespace ox::scene {
namespace {

using PunctualLightTest = test::PipelineFixture;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

TEST_F(PunctualLightTest, InitialiseWritesTheCopyOfTheLightingMode) {
    struct Expected {
        float pointHDR, sphereHDR, spotHDR, rangedHDR, rangedLDR;
    };
    const Expected modes[2] = {{0.0F, 0.0F, 0.0F, 65000.0F, 65000.0F},
                               {43.0615F, 1913.8442F, 1913.8442F, 65000.0F, 1.0F}};
    for (int hdr = 0; hdr < 2; ++hdr) {
        data.hdr = hdr != 0;
        const Expected &e = modes[hdr];
        IntrusivePtr<PointLight> point(new PointLight());
        IntrusivePtr<SphereLight> sphere(new SphereLight());
        IntrusivePtr<SpotLight> spot(new SpotLight());
        IntrusivePtr<RangedDirectionalLight> ranged(new RangedDirectionalLight());
        point->initialize();
        sphere->initialize();
        spot->initialize();
        ranged->initialize();
        EXPECT_NEAR(point->luminanceHDR, e.pointHDR, 1e-3) << hdr;
        EXPECT_NEAR(sphere->luminanceHDR, e.sphereHDR, 1e-2) << hdr;
        EXPECT_NEAR(spot->luminanceHDR, e.spotHDR, 1e-2) << hdr;
        for (const LocalLight *light : {static_cast<LocalLight *>(point.get()), static_cast<LocalLight *>(sphere.get()),
                                        static_cast<LocalLight *>(spot.get())}) {
            EXPECT_EQ(light->luminanceLDR, 1.0F) << hdr;
            EXPECT_FALSE(light->needUpdate);
        }
        EXPECT_EQ(ranged->illuminanceHDR, e.rangedHDR) << hdr;
        EXPECT_EQ(ranged->illuminanceLDR, e.rangedLDR) << hdr;
        EXPECT_EQ(point->range, 1.0F);
        EXPECT_EQ(sphere->range, 1.0F);
        EXPECT_EQ(sphere->size, 0.15F);
        // The spot light's first range and direction are not the tidy ones.
        EXPECT_FLOAT_EQ(spot->range, 0.8660254F);
        EXPECT_EQ(spot->size, 0.15F);
        EXPECT_EQ(spot->direction, Vec3(1.0F, -1.0F, -1.0F));
        EXPECT_EQ(spot->angle, 0.0F);
        EXPECT_EQ(spot->getType(), 2U);
    }
}

TEST_F(PunctualLightTest, AccessorsFollowTheModeAndSettersFlagAnUpdate) {
    IntrusivePtr<SpotLight> spot(new SpotLight());
    spot->initialize();
    spot->setLuminance(5.0F);
    EXPECT_EQ(spot->getLuminance(), 5.0F);
    EXPECT_EQ(spot->luminanceHDR, 0.0F);
    data.hdr = true;
    EXPECT_EQ(spot->getLuminance(), 0.0F);
    spot->setLuminanceLDR(7.0F);
    EXPECT_EQ(spot->luminanceLDR, 7.0F);

    spot->setSpotAngle(3.14159265F / 2.0F);
    EXPECT_FLOAT_EQ(spot->angle, 1.5707964F);
    EXPECT_FLOAT_EQ(spot->spotAngle, 0.70710677F);
    EXPECT_TRUE(spot->needUpdate);
    spot->needUpdate = false;
    spot->setAngleAttenuationStrength(0.5F);
    EXPECT_TRUE(spot->needUpdate);
    spot->needUpdate = false;
    spot->setSize(2.0F);
    EXPECT_FALSE(spot->needUpdate);
    spot->setRange(3.0F);
    EXPECT_TRUE(spot->needUpdate);
}

TEST_F(PunctualLightTest, BoxFollowsAMovedNodeOrAChangedRangeOnly) {
    IntrusivePtr<PointLight> point(new PointLight());
    IntrusivePtr<SphereLight> sphere(new SphereLight());
    point->initialize();
    sphere->initialize();
    point->setRange(4.0F);
    point->update(); // no node: nothing read, the request stays
    EXPECT_TRUE(point->needUpdate);
    EXPECT_EQ(point->aabb.halfExtents, Vec3(1.0F, 1.0F, 1.0F));

    IntrusivePtr<Node> node(new Node("lamp"));
    node->setPosition(Vec3(1.0F, 2.0F, 3.0F));
    point->setNode(node);
    sphere->setNode(node);
    point->update();
    sphere->update(); // the node moved this frame
    EXPECT_EQ(point->aabb.center, Vec3(1.0F, 2.0F, 3.0F));
    EXPECT_EQ(point->aabb.halfExtents, Vec3(4.0F, 4.0F, 4.0F));
    EXPECT_EQ(sphere->aabb.halfExtents, Vec3(1.0F, 1.0F, 1.0F));
    EXPECT_FALSE(point->needUpdate);

    Node::resetChangedFlags(); // next frame, the node at rest
    sphere->position.set(9.0F, 9.0F, 9.0F);
    sphere->setSize(5.0F);
    sphere->update();
    EXPECT_EQ(sphere->aabb.center, Vec3(1.0F, 2.0F, 3.0F));
    EXPECT_EQ(sphere->position, Vec3(9.0F, 9.0F, 9.0F));
    sphere->setRange(2.0F);
    sphere->update();
    EXPECT_EQ(sphere->aabb.center, Vec3(1.0F, 2.0F, 3.0F));
    EXPECT_EQ(sphere->aabb.halfExtents, Vec3(2.0F, 2.0F, 2.0F));
}

TEST_F(PunctualLightTest, RangedDirectionalFollowsOnlyANodeChangedThisFrame) {
    IntrusivePtr<RangedDirectionalLight> light(new RangedDirectionalLight());
    light->initialize();
    IntrusivePtr<Node> node(new Node("area"));
    node->setScale(Vec3(2.0F, 3.0F, 4.0F));
    node->setRotation(Quaternion(0.0F, 0.70710678F, 0.0F, 0.70710678F)); // a quarter turn about y
    light->setNode(node);
    Node::resetChangedFlags();
    light->update();
    EXPECT_EQ(light->getScale(), Vec3(1.0F, 1.0F, 1.0F));

    node->setPosition(Vec3(5.0F, 0.0F, 0.0F));
    light->update();
    EXPECT_EQ(light->getPosition(), Vec3(5.0F, 0.0F, 0.0F));
    EXPECT_EQ(light->getScale(), Vec3(2.0F, 3.0F, 4.0F));
    EXPECT_NEAR(light->getDirection().x, -1.0F, 1e-6);
    EXPECT_NEAR(light->getDirection().z, 0.0F, 1e-6);
    EXPECT_NEAR(light->getRight().x, 0.0F, 1e-6);
    EXPECT_NEAR(light->getRight().z, -1.0F, 1e-6);
}

// The cone's frustum against corners worked out by hand: a quarter turn about y maps the local
// (x, y, z) to (z, y, -x), so the light looks along -x.
TEST_F(PunctualLightTest, SpotFrustumEnclosesTheCone) {
    IntrusivePtr<SpotLight> spot(new SpotLight());
    spot->initialize();
    spot->setSpotAngle(3.14159265F / 3.0F);
    spot->setRange(10.0F);
    IntrusivePtr<Node> node(new Node("spot"));
    node->setPosition(Vec3(1.0F, 2.0F, 3.0F));
    node->setRotation(Quaternion(0.0F, 0.70710678F, 0.0F, 0.70710678F));
    spot->setNode(node);
    spot->update();

    EXPECT_NEAR(spot->direction.x, -1.0F, 1e-6);
    EXPECT_NEAR(spot->direction.length(), 1.0F, 1e-6);
    EXPECT_EQ(spot->aabb->halfExtents, Vec3(10.0F, 10.0F, 10.0F));
    const double t = std::tan(3.14159265358979 / 6.0);
    for (double depth : {0.001, 10.0}) {
        for (int corner = 0; corner < 4; ++corner) {
            const double lx = (corner & 1 ? 1 : -1) * t * depth;
            const double ly = (corner & 2 ? 1 : -1) * t * depth;
            const double lz = -depth;
            const Vec3 expected(static_cast<float>(1.0 + lz), static_cast<float>(2.0 + ly),
                                static_cast<float>(3.0 - lx));
            bool found = false;
            for (const Vec3 &v : spot->frustum->vertices) {
                found = found || (v - expected).length() < 1e-3F * static_cast<float>(depth + 1.0);
            }
            EXPECT_TRUE(found) << depth << " corner " << corner;
        }
    }
    const auto inside = [&](const Vec3 &p) {
        for (int i = 0; i < 6; ++i) {
            if (spot->frustum->plane(i).distance(p) < 0.0F) return false;
        }
        return true;
    };
    EXPECT_TRUE(inside(Vec3(-6.0F, 2.0F, 3.0F)));
    EXPECT_TRUE(inside(Vec3(-6.0F, 2.0F + 0.9F * 7.0F * static_cast<float>(t), 3.0F)));
    EXPECT_FALSE(inside(Vec3(-6.0F, 2.0F + 1.1F * 7.0F * static_cast<float>(t), 3.0F)));
    EXPECT_FALSE(inside(Vec3(-9.5F, 2.0F, 3.0F))); // beyond the reach
    EXPECT_FALSE(inside(Vec3(3.0F, 2.0F, 3.0F)));  // behind the light

    // A copied frustum is the light's own.
    geometry::Frustum copy;
    spot->setFrustum(copy);
    EXPECT_EQ(spot->frustum->vertices[4], copy.vertices[4]);
}

TEST_F(PunctualLightTest, HostileValuesLeaveTheBoundsFinite) {
    IntrusivePtr<SpotLight> spot(new SpotLight());
    spot->initialize();
    for (float bad : {NaN, INF, -1.0F}) {
        spot->setRange(bad);
        spot->setSize(bad);
        EXPECT_FLOAT_EQ(spot->range, 0.8660254F) << bad;
        EXPECT_EQ(spot->size, 0.15F) << bad;
        EXPECT_FALSE(spot->needUpdate) << bad;
    }
    for (float bad : {NaN, INF}) {
        spot->setSpotAngle(bad);
        spot->setAngleAttenuationStrength(bad);
        spot->setLuminance(bad);
        EXPECT_EQ(spot->angle, 0.0F);
        EXPECT_EQ(spot->angleAttenuationStrength, 0.0F);
        EXPECT_EQ(spot->luminanceLDR, 1.0F);
    }

    IntrusivePtr<Node> node(new Node("spot"));
    spot->setNode(node);
    struct Cone {
        float angle, range;
    };
    // A fresh light's zero angle, an empty reach, more than a half turn, the largest reach.
    const Cone cones[] = {{0.0F, 0.8660254F}, {1.0F, 0.0F}, {-1.0F, 5.0F}, {4.0F, 5.0F},
                          {3.1F, std::numeric_limits<float>::max()}};
    for (const Cone &c : cones) {
        spot->setSpotAngle(c.angle);
        spot->setRange(c.range);
        spot->update();
        for (const Vec3 &v : spot->frustum->vertices) {
            EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << c.angle << " " << c.range;
        }
        for (int i = 0; i < 6; ++i) {
            const geometry::Plane &p = spot->frustum->plane(i);
            EXPECT_TRUE(std::isfinite(p.n.x) && std::isfinite(p.n.y) && std::isfinite(p.n.z) && std::isfinite(p.d))
                << c.angle << " " << c.range << " plane " << i;
        }
    }
    IntrusivePtr<RangedDirectionalLight> ranged(new RangedDirectionalLight());
    ranged->setIlluminance(NaN);
    EXPECT_EQ(ranged->illuminanceLDR, 1.0F);
}

} // namespace
} // namespace ox::scene
