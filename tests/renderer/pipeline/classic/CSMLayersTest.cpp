// The main light's cascades: where they split, how their light cameras are fitted, snapped and
// oriented, the fixed-area camera, and culling that brings them up to date.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ClassicFixture.h"
#include "core/scene-graph/Node.h"
#include "renderer/pipeline/classic/SceneCulling.h"
#include "scene/Light.h"
#include "scene/Shadows.h"

namespace ox::pipeline::test {
namespace {

constexpr float DISTANCE = 100.0F;

class CSMLayersTest : public ClassicFixture {
protected:
    void SetUp() override {
        ClassicFixture::SetUp();
        lightNode = new Node("sun");
        lightNode->setRotationFromEuler(-50, 20, 0);
        light = new scene::DirectionalLight();
        light->node = lightNode;
        light->shadowEnabled = true;
        light->csmLevel = 4;
        light->shadowDistance = DISTANCE;
        light->csmLayerLambda = 0.75F;
        renderScene->setMainLight(light);
        shadows().enabled = true;
        shadows().type = scene::ShadowType::SHADOW_MAP;
        shadows().size.set(2048, 2048);
        data->setCSMSupported(true);
        camera = newCamera();
        cameraNode = new Node("eye");
        cameraNode->setPosition(Vec3(3, 2, 5));
        camera->node = cameraNode;
        camera->aspect = 1.5F;
        camera->fov = 0.8F;
    }
    void TearDown() override {
        device->caps().clipSpaceSignY = 1.0F;
        ClassicFixture::TearDown();
    }
    scene::Shadows &shadows() const { return *data->getShadows(); }
    void update() { layers().update(data, camera); }
    std::vector<std::pair<float, float>> splits() const {
        std::vector<std::pair<float, float>> out;
        for (const auto &layer : layers().getLayers()) out.emplace_back(layer->getSplitCameraNear(), layer->getSplitCameraFar());
        return out;
    }
    // The light camera's position in world space.
    static Vec3 eyeOf(const ShadowTransformInfo &layer) {
        Mat4 world = layer.getMatShadowView();
        world.inverse();
        return {world.m[12], world.m[13], world.m[14]};
    }

    IntrusivePtr<Node> lightNode;
    IntrusivePtr<scene::DirectionalLight> light;
    IntrusivePtr<scene::Camera> camera;
    IntrusivePtr<Node> cameraNode;
};

TEST_F(CSMLayersTest, FourCascadesSplitBetweenLogarithmicAndLinear) {
    update();
    const float nears[] = {0.1F, 6.690F, 14.884F, 32.093F};
    const float fars[] = {6.724F, 14.959F, 32.254F, 100.0F};
    const auto got = splits();
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(got[i].first, nears[i], 1e-3F) << "level " << i;
        EXPECT_NEAR(got[i].second, fars[i], 1e-3F) << "level " << i;
    }
    EXPECT_FALSE(light->csmNeedUpdate);
}

TEST_F(CSMLayersTest, SplitsChangeOnlyWhenTheirInputsDo) {
    struct Case {
        const char *what;
        float distance;
        float lambda;
        bool needUpdate;
        bool resplits;
    };
    const Case cases[] = {
        {"a distance change of exactly 1", DISTANCE + 1.0F, 0.75F, false, false},
        {"a distance change of 1.01", DISTANCE + 1.01F, 0.75F, false, true},
        {"another lambda alone", DISTANCE, 0.5F, false, false},
        {"another lambda and the light asks", DISTANCE, 0.5F, true, true},
    };
    for (const Case &c : cases) {
        light->shadowDistance = DISTANCE;
        light->csmLayerLambda = 0.75F;
        light->csmNeedUpdate = true;
        update();
        const auto first = splits();
        light->shadowDistance = c.distance;
        light->csmLayerLambda = c.lambda;
        light->csmNeedUpdate = c.needUpdate;
        update();
        EXPECT_EQ(splits() != first, c.resplits) << c.what;
        EXPECT_FALSE(light->csmNeedUpdate) << c.what;
    }
}

TEST_F(CSMLayersTest, OneLevelOrNoCascadeSupportSpansTheWholeDistanceWithTheFullMap) {
    for (const bool oneLevel : {true, false}) {
        light->csmLevel = oneLevel ? 1 : 4;
        data->setCSMSupported(oneLevel); // one level with support, four without
        update();
        const CSMLayerInfo &first = *layers().getLayer(0);
        EXPECT_FLOAT_EQ(first.getSplitCameraNear(), 0.1F);
        EXPECT_FLOAT_EQ(first.getSplitCameraFar(), DISTANCE);
        const ShadowTransformInfo &special = *layers().getSpecialLayer();
        EXPECT_EQ(special.getMatShadowViewProj(), first.getMatShadowViewProj());
        EXPECT_EQ(special.getShadowCameraFar(), first.getShadowCameraFar());
        EXPECT_EQ(special.getValidFrustum().vertices, first.getValidFrustum().vertices);
        EXPECT_EQ(special.getValidFrustum().getType(), first.getValidFrustum().getType());
        // Snapped to texels of the whole map: 2 / 2048 in clip space.
        Mat4 lightView;
        Mat4::fromRT(lightNode->getRotation(), Vec3(), &lightView);
        lightView.inverse();
        Vec3 q;
        q.transformMat4(eyeOf(first), first.getMatShadowProj() * lightView);
        const float step = 2.0F / 2048.0F;
        EXPECT_NEAR(std::remainder(q.x, step), 0.0F, step * 1e-2F);
    }
}

TEST_F(CSMLayersTest, LightCamerasMoveInWholeTexelsOfTheirQuarter) {
    Mat4 lightView;
    Mat4::fromRT(lightNode->getRotation(), Vec3(), &lightView);
    lightView.inverse();
    const float step = 2.0F / 1024.0F; // half of the 2048 map per cascade
    for (const Vec3 &position : {Vec3(3, 2, 5), Vec3(3.37F, 2.11F, 4.23F), Vec3(-71.3F, 5, 12.9F)}) {
        cameraNode->setPosition(position);
        update();
        for (const auto &layer : layers().getLayers()) {
            Vec3 q;
            q.transformMat4(eyeOf(*layer), layer->getMatShadowProj() * lightView);
            EXPECT_NEAR(std::remainder(q.x, step), 0.0F, step * 1e-2F) << "level " << layer->getLevel();
            EXPECT_NEAR(std::remainder(q.y, step), 0.0F, step * 1e-2F) << "level " << layer->getLevel();
        }
    }
}

TEST_F(CSMLayersTest, TurningTheCameraKeepsTheLightCameraSize) {
    update();
    const float width = layers().getLayer(2)->getMatShadowProj().m[0];
    cameraNode->setRotationFromEuler(10, 70, 5);
    update();
    EXPECT_NEAR(layers().getLayer(2)->getMatShadowProj().m[0], width, std::fabs(width) * 1e-4F);
    // Mode 3 sizes by the light-space box instead.
    light->csmOptimizationMode = 3;
    update();
    EXPECT_GT(std::fabs(layers().getLayer(2)->getMatShadowProj().m[0] - width), std::fabs(width) * 1e-2F);
}

TEST_F(CSMLayersTest, CascadesTurnWithTheLocalRotationWhileTheFixedAreaFollowsTheWorld) {
    IntrusivePtr<Node> parent(new Node("tilt"));
    parent->setRotationFromEuler(0, 0, 90);
    lightNode->setParent(parent);
    update();
    Mat4 local;
    Mat4::fromRT(lightNode->getRotation(), Vec3(), &local);
    const Mat4 &view = layers().getLayer(0)->getMatShadowView();
    for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10}) {
        // The view's rotation is the transpose of the light's.
        EXPECT_NEAR(view.m[i], local.m[(i % 4) * 4 + i / 4], 1e-5F) << i;
    }

    const auto cascades = layers().getLayer(0)->getMatShadowViewProj();
    const auto splitsBefore = splits();
    light->shadowFixedArea = true;
    light->shadowOrthoSize = 4.0F;
    light->shadowNear = 2.0F;
    light->shadowFar = 30.0F;
    update();
    const ShadowTransformInfo &special = *layers().getSpecialLayer();
    Mat4 world;
    Mat4::fromRT(lightNode->getWorldRotation(), lightNode->getWorldPosition(), &world);
    // A point 2 behind the light lands on the near clip plane, one 30 in front on the far one.
    const float minZ = device->caps().clipSpaceMinZ;
    for (const auto &[along, clipZ] : {std::pair{2.0F, minZ}, std::pair{-30.0F, 1.0F}}) {
        Vec3 point;
        point.transformMat4(Vec3(0, 0, along), world);
        Vec3 clip;
        clip.transformMat4(point, special.getMatShadowViewProj());
        EXPECT_NEAR(clip.z, clipZ, 1e-4F) << along;
    }
    // The culling frustum starts 2 in front of the light and is 8 wide.
    Vec3 nearCorner;
    Mat4 view2 = world;
    view2.inverse();
    nearCorner.transformMat4(special.getValidFrustum().vertices[0], view2);
    EXPECT_NEAR(nearCorner.z, -2.0F, 1e-4F);
    EXPECT_NEAR(nearCorner.x, 4.0F, 1e-4F);
    EXPECT_EQ(layers().getLayer(0)->getMatShadowViewProj(), cascades);
    EXPECT_EQ(splits(), splitsBefore);
}

// How well a cascade's light camera covers its slice of the view: points spread through the
// slice, the share of them inside the light camera's clip box, and how far the slice's corners
// reach from the middle of its quarter (1 at the quarter's edge).
struct Coverage {
    float inside{0.0F};
    float reach{0.0F};
};
Coverage coverageOf(const CSMLayerInfo &layer, float clipMinZ) {
    const auto &v = layer.getSplitFrustum().vertices;
    const auto lerp = [](const Vec3 &a, const Vec3 &b, float t) { return a + (b - a) * t; };
    Coverage c;
    for (const Vec3 &corner : v) {
        Vec3 clip;
        clip.transformMat4(corner, layer.getMatShadowViewProj());
        c.reach = std::max({c.reach, std::fabs(clip.x), std::fabs(clip.y)});
    }
    constexpr int STEPS = 12;
    int inside = 0;
    int all = 0;
    for (int k = 0; k <= STEPS; ++k) {
        const float depth = static_cast<float>(k) / STEPS;
        // The slice's section at this depth: corners 0-3 of the near face towards 4-7 of the far.
        Vec3 section[4];
        for (int i = 0; i < 4; ++i) section[i] = lerp(v[i], v[i + 4], depth);
        for (int i = 0; i <= STEPS; ++i) {
            for (int j = 0; j <= STEPS; ++j) {
                const float s = static_cast<float>(i) / STEPS, t = static_cast<float>(j) / STEPS;
                const Vec3 point = lerp(lerp(section[0], section[1], s), lerp(section[3], section[2], s), t);
                Vec3 clip;
                clip.transformMat4(point, layer.getMatShadowViewProj());
                inside += std::fabs(clip.x) <= 1.0F && std::fabs(clip.y) <= 1.0F && clip.z >= clipMinZ - 1e-4F &&
                          clip.z <= 1.0F + 1e-4F;
                ++all;
            }
        }
    }
    c.inside = static_cast<float>(inside) / static_cast<float>(all);
    return c;
}

// The cascades are sized by their slice's body diagonal, so that the size does not change as the
// camera turns. A slice whose far face is wider than that diagonal pokes out of its quarter at
// its far corners for some turns (here up to 1.16-1.20 of the quarter, the last cascade most),
// while at least 98.8 % of every slice stays inside: measured over camera and light turns. The
// bounds hold that, so a smaller or misplaced box fails.
TEST_F(CSMLayersTest, EachCascadeCoversItsSliceOfTheView) {
    const Vec3 cameraTurns[] = {{0, 0, 0}, {-20, 35, 0}, {10, 70, 5}, {-45, 200, 0}, {30, -120, 15}};
    const Vec3 lightTurns[] = {{-50, 20, 0}, {-90, 0, 0}, {-30, 135, 0}, {-10, -60, 0}};
    const float minZ = device->caps().clipSpaceMinZ;
    Coverage worst[CSMLayers::LEVEL_COUNT];
    for (auto &w : worst) w.inside = 1.0F;
    for (const Vec3 &lightTurn : lightTurns) {
        lightNode->setRotationFromEuler(lightTurn.x, lightTurn.y, lightTurn.z);
        for (const Vec3 &cameraTurn : cameraTurns) {
            cameraNode->setRotationFromEuler(cameraTurn.x, cameraTurn.y, cameraTurn.z);
            update();
            for (const auto &layer : layers().getLayers()) {
                const Coverage c = coverageOf(*layer, minZ);
                Coverage &w = worst[layer->getLevel()];
                w.inside = std::min(w.inside, c.inside);
                w.reach = std::max(w.reach, c.reach);
            }
        }
    }
    for (uint32_t level = 0; level < CSMLayers::LEVEL_COUNT; ++level) {
        std::printf("cascade %u: at least %.4f of its slice inside, corners up to %.3f of its quarter\n", level,
                    static_cast<double>(worst[level].inside), static_cast<double>(worst[level].reach));
        EXPECT_GE(worst[level].inside, 0.98F) << "level " << level;
        EXPECT_LE(worst[level].reach, 1.25F) << "level " << level;
        // Not so loose that most of the quarter's texels are wasted.
        EXPECT_GE(worst[level].reach, 0.6F) << "level " << level;
    }
}

TEST_F(CSMLayersTest, NearerCascadesReachTheLastOnesCastersInDepth) {
    light->csmOptimizationMode = 1;
    update();
    const float plainFar = layers().getLayer(0)->getShadowCameraFar();
    light->csmOptimizationMode = 2;
    update();
    const float reachingFar = layers().getLayer(0)->getShadowCameraFar();
    EXPECT_GT(reachingFar, plainFar);
    // The last cascade is what the others reach to: its own depth stays.
    light->csmOptimizationMode = 1;
    update();
    const float lastPlain = layers().getLayer(3)->getShadowCameraFar();
    light->csmOptimizationMode = 2;
    update();
    EXPECT_FLOAT_EQ(layers().getLayer(3)->getShadowCameraFar(), lastPlain);
}

TEST_F(CSMLayersTest, NothingMovesWithoutShadowsOrRoomForAQuarter) {
    update();
    const Mat4 before = layers().getLayer(1)->getMatShadowViewProj();
    const auto splitsBefore = splits();
    cameraNode->setPosition(Vec3(40, 0, 0));
    light->shadowDistance = 300.0F;

    struct Case {
        const char *what;
        bool shadowsOn;
        bool lightOn;
        float size;
    };
    for (const Case &c : {Case{"shadows off", false, true, 2048}, Case{"light casts none", true, false, 2048},
                          Case{"map 1.9 wide", true, true, 1.9F}}) {
        shadows().enabled = c.shadowsOn;
        light->shadowEnabled = c.lightOn;
        shadows().size.set(c.size, c.size);
        update();
        EXPECT_EQ(layers().getLayer(1)->getMatShadowViewProj(), before) << c.what;
        if (c.size > 2.0F) {
            EXPECT_EQ(splits(), splitsBefore) << c.what;
        }
    }
}

TEST_F(CSMLayersTest, LevelsOutsideOneToFourDrawWithinTheLayers) {
    for (const uint32_t level : {0U, 7U, 0xFFFFFFFFU}) {
        light->csmLevel = level;
        update();
        const uint32_t used = level == 0 ? 1 : 4;
        EXPECT_FLOAT_EQ(layers().getLayer(used - 1)->getSplitCameraFar(), DISTANCE) << level;
        EXPECT_EQ(CSMLayers::levelCount(*light, true), used) << level;
    }
}

TEST_F(CSMLayersTest, AtlasQuartersFollowTheClipSpaceSign) {
    for (const float sign : {1.0F, -1.0F}) {
        device->caps().clipSpaceSignY = sign;
        for (uint32_t level = 0; level < 4; ++level) {
            CSMLayerInfo layer(level);
            const Vec4 &atlas = layer.getCSMAtlas();
            EXPECT_EQ(atlas.x, 0.5F);
            EXPECT_EQ(atlas.z, level % 2 == 0 ? -0.5F : 0.5F) << level;
            EXPECT_EQ(atlas.w, (level < 2 ? 0.5F : -0.5F) * sign) << level;
        }
    }
}

TEST_F(CSMLayersTest, CullingUpdatesTheCascadesOnlyForShadowMaps) {
    for (const auto type : {scene::ShadowType::PLANAR, scene::ShadowType::SHADOW_MAP}) {
        shadows().type = type;
        sceneCulling(pipeline, camera);
        EXPECT_EQ(layers().getLayer(3)->getSplitCameraFar(), type == scene::ShadowType::SHADOW_MAP ? DISTANCE : 0.0F);
    }
}

} // namespace
} // namespace ox::pipeline::test
