#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>

#include "core/assets/RenderTexture.h"
#include "core/assets/TextureCube.h"
#include "core/scene-graph/Scene.h"
#include "scene/Camera.h"
#include "scene/Material.h"
#include "scene/Model.h"
#include "scene/ReflectionProbe.h"
#include "scene/RenderScene.h"
#include "scene/RenderWindow.h"
#include "scene/Skybox.h"
#include "scene/SceneTestSupport.h"

namespace ox::scene {
namespace {

using test::PipelineFixture;

class ReflectionProbeTest : public PipelineFixture {
protected:
    void SetUp() override {
        PipelineFixture::SetUp();
        services::renderServices().newCamera = [](gfx::Device *d) -> services::Camera * { return new Camera(d); };
        // The probes' render textures draw into real windows over the recording device.
        services::renderServices().newRenderWindow = []() -> services::RenderWindow * { return new RenderWindow(); };
        window->width = 800;
        window->height = 600;
        root->setTempWindow(window);
        ASSERT_TRUE(manager()->getProbes().empty());
    }
    void TearDown() override {
        EXPECT_TRUE(manager()->getProbes().empty()) << "a probe outlived its test in the manager";
        OXObject::deferredDestroy(); // what the next frame does with the render textures probes destroyed
        PipelineFixture::TearDown();
    }
    static ReflectionProbeManager *manager() { return ReflectionProbeManager::getInstance(); }

    std::unique_ptr<ReflectionProbe> makeProbe(int32_t id) {
        auto probe = std::make_unique<ReflectionProbe>(id);
        EXPECT_TRUE(probe->initialize(probeNode, probeCameraNode));
        return probe;
    }
    // The camera a planar probe mirrors, seeing a 800 × 600 window.
    IntrusivePtr<Camera> makeEye() {
        IntrusivePtr<Camera> eye(new Camera(device));
        ICameraInfo info;
        info.node = eyeNode;
        info.projection = CameraProjection::PERSPECTIVE;
        info.window = window;
        eye->initialize(info);
        eye->resize(800, 600);
        return eye;
    }

    IntrusivePtr<ox::test::FakeRenderWindow> window{new ox::test::FakeRenderWindow(journal)};
    IntrusivePtr<Node> probeNode{new Node("probe")};
    IntrusivePtr<Node> probeCameraNode{new Node("probe-eye")};
    IntrusivePtr<Node> eyeNode{new Node("eye")};
};

void expectColor(const gfx::Color &c, float r, float g, float b, float a) {
    EXPECT_NEAR(c.x, r, 1e-5F);
    EXPECT_NEAR(c.y, g, 1e-5F);
    EXPECT_NEAR(c.z, b, 1e-5F);
    EXPECT_NEAR(c.w, a, 1e-5F);
}

TEST_F(ReflectionProbeTest, AProbeNeverInitialisedIgnoresCameraAndNodeCalls) {
    ReflectionProbe probe(3);
    EXPECT_EQ(probe.getResolution(), 256);
    expectColor(probe.getBackgroundColor(), 1.0F, 1.0F, 1.0F, 1.0F);
    EXPECT_EQ(probe.probeType, 0);
    EXPECT_FALSE(probe.validate());
    EXPECT_TRUE(probe.isRGBE());

    IntrusivePtr<Camera> eye = makeEye();
    probe.packBackgroundColor();
    probe.syncCameraParams(eye);
    probe.transformReflectionCamera(eye);
    probe.renderPlanarReflection(eye);
    probe.switchProbeType(1, eye);
    probe.resetCameraParams();
    probe.updateBoundingBox();
    probe.setSize(Vec3{1.0F, 2.0F, 3.0F});
    EXPECT_FALSE(probe.updateCameraDir(0));
    EXPECT_FALSE(probe.needRender());
    EXPECT_EQ(probe.getCamera(), nullptr);
    EXPECT_EQ(probe.getBoundingBox(), nullptr);
    EXPECT_EQ(probeCameraNode->getWorldPosition(), Vec3(0.0F, 0.0F, 0.0F));

    EXPECT_FALSE(probe.initialize(nullptr, probeCameraNode));
    EXPECT_FALSE(probe.initialize(probeNode, nullptr));
    EXPECT_EQ(probe.getCamera(), nullptr);
}

TEST_F(ReflectionProbeTest, InitialiseMakesAPresetCameraAndABoxAtTheNode) {
    probeNode->setWorldPosition(1.0F, 2.0F, 3.0F);
    auto probe = makeProbe(1);
    probe->setSize(Vec3{4.0F, 5.0F, 6.0F});
    Camera *camera = probe->getCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->window, window.get());
    EXPECT_EQ(camera->getNode(), probeCameraNode.get());
    EXPECT_EQ(camera->projectionType, CameraProjection::PERSPECTIVE);
    EXPECT_FLOAT_EQ(camera->fov, 1.5707964F);
    EXPECT_EQ(camera->aperture, 19U);
    EXPECT_EQ(camera->shutter, 7U);
    EXPECT_EQ(camera->iso, 0U);
    expectColor(camera->clearColor, 1.0F, 1.0F, 1.0F, 1.0F);
    EXPECT_EQ(probe->getBoundingBox()->center, Vec3(1.0F, 2.0F, 3.0F));
    EXPECT_EQ(probe->getBoundingBox()->halfExtents, Vec3(4.0F, 5.0F, 6.0F));

    probe->setClearFlag(7);
    probe->setBackgroundColor(gfx::Color{0.1F, 0.2F, 0.3F, 1.0F});
    EXPECT_EQ(static_cast<uint32_t>(camera->clearFlag), 7U);
    expectColor(camera->clearColor, 0.1F, 0.2F, 0.3F, 1.0F);
}

TEST_F(ReflectionProbeTest, PackBackgroundColorEncodesASharedExponent) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        gfx::Color clear;
        gfx::Color packed;
    };
    // e = ceil(ln m / ln 1.1) + 128; rgb / 1.1^(e-128) * 255, pushed half a step up when every
    // channel's fraction is below one half.
    const Case cases[] = {
        {{0.0F, 0.0F, 0.0F, 1.0F}, {0.5F / 255, 0.5F / 255, 0.5F / 255, 128.0F / 255}},
        {{1.0F, 1.0F, 1.0F, 1.0F}, {255.5F / 255, 255.5F / 255, 255.5F / 255, 128.0F / 255}},
        // m = 2: e = 136, 1.1^8 = 2.1435888, fractions .918/.959/.480 left as they are.
        {{2.0F, 1.0F, 0.5F, 1.0F}, {0.9330145F, 0.4665073F, 0.2332536F, 136.0F / 255}},
        // Negative channels all clamp to zero; a huge one saturates the exponent.
        {{-1.0F, -2.0F, -3.0F, 1.0F}, {0.5F / 255, 0.5F / 255, 0.5F / 255, 128.0F / 255}},
        {{1e30F, 1e30F, 1e30F, 1.0F}, {255.5F / 255, 255.5F / 255, 255.5F / 255, 1.0F}},
        // A NaN channel counts as black instead of hiding the others from the exponent.
        {{nan, 2.0F, 0.0F, 1.0F}, {0.0F, 0.9330145F, 0.0F, 136.0F / 255}},
    };
    auto probe = makeProbe(1);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.clear.x << " " << c.clear.y << " " << c.clear.z);
        probe->setBackgroundColor(c.clear);
        probe->packBackgroundColor();
        expectColor(probe->getCamera()->clearColor, c.packed.x, c.packed.y, c.packed.z, c.packed.w);
    }
}

TEST_F(ReflectionProbeTest, ReflectMirrorsAboutTheNormalisedPlane) {
    struct Case {
        Vec3 point, normal;
        float offset;
        Vec3 expected;
    };
    const Case cases[] = {
        {{0, 3, 0}, {0, 2, 0}, 1.0F, {0, -1, 0}},
        {{1, 2, 3}, {1, 0, 0}, 0.0F, {-1, 2, 3}},
        {{1, 1, 0}, {1, 1, 0}, 0.0F, {-1, -1, 0}},
        {{4, 5, 6}, {0, 0, 0}, 7.0F, {4, 5, 6}}, // no plane: the point stays put
    };
    for (const Case &c : cases) {
        const Vec3 r = ReflectionProbe::reflect(c.point, c.normal, c.offset);
        EXPECT_NEAR(r.x, c.expected.x, 1e-5F);
        EXPECT_NEAR(r.y, c.expected.y, 1e-5F);
        EXPECT_NEAR(r.z, c.expected.z, 1e-5F);
    }
}

TEST_F(ReflectionProbeTest, ManagerListsByRegistrationAndSortsForTheMaxId) {
    EXPECT_EQ(manager()->getMaxProbeId(), -1);
    ReflectionProbe a(7), b(2), c(5);
    a.enable();
    EXPECT_EQ(manager()->getMaxProbeId(), 7);
    b.enable();
    c.enable();
    EXPECT_EQ(manager()->getProbes(), (std::vector<ReflectionProbe *>{&a, &b, &c}));
    EXPECT_EQ(manager()->getMaxProbeId(), 7);
    EXPECT_EQ(manager()->getProbes(), (std::vector<ReflectionProbe *>{&b, &c, &a}));
    EXPECT_EQ(manager()->getReflectionProbeById(5), &c);
    EXPECT_EQ(manager()->getReflectionProbeById(6), nullptr);

    b.enable();
    b.disable();
    EXPECT_EQ(manager()->getProbes(), (std::vector<ReflectionProbe *>{&c, &a, &b}));
    a.disable();
    a.disable(); // not listed: nothing
    EXPECT_EQ(manager()->getProbes(), (std::vector<ReflectionProbe *>{&c, &b}));
    b.destroy();
    c.destroy();
}

TEST_F(ReflectionProbeTest, DestroyingAProbeTakesEveryEntryOutOfTheManager) {
    auto kept = std::make_unique<ReflectionProbe>(1);
    kept->enable();
    {
        ReflectionProbe gone(2);
        gone.enable();
        gone.enable();
    }
    EXPECT_EQ(manager()->getProbes(), (std::vector<ReflectionProbe *>{kept.get()}));
    EXPECT_EQ(manager()->getReflectionProbeById(2), nullptr);

    auto probe = makeProbe(3);
    probe->enable();
    probe->setNeedRender(true);
    probe->destroy();
    EXPECT_FALSE(probe->needRender());
    EXPECT_EQ(probe->getCamera(), nullptr);
    EXPECT_EQ(manager()->getProbes(), (std::vector<ReflectionProbe *>{kept.get()}));
    kept.reset();
}

TEST_F(ReflectionProbeTest, SyncedCameraSitsJustBeforeTheEyeAndPriorityZeroWraps) {
    auto probe = makeProbe(1);
    IntrusivePtr<Camera> eye = makeEye();
    eye->setFov(0.5F);
    eye->setFarClip(50.0F);
    eye->clearColor = gfx::Color{0.3F, 0.2F, 0.1F, 1.0F};
    for (const auto &[eyePriority, probePriority] : {std::pair{5U, 4U}, std::pair{0U, 4294967295U}}) {
        eye->priority = eyePriority;
        probe->syncCameraParams(eye);
        EXPECT_EQ(probe->getCamera()->priority, probePriority);
    }
    Camera *camera = probe->getCamera();
    EXPECT_FLOAT_EQ(camera->fov, 0.5F);
    EXPECT_FLOAT_EQ(camera->farClip, 50.0F);
    EXPECT_EQ(camera->width, 800U);
    EXPECT_EQ(camera->height, 600U);
    expectColor(camera->clearColor, 0.3F, 0.2F, 0.1F, 1.0F);
}

TEST_F(ReflectionProbeTest, PlanarReflectionPutsTheMirrorPlaneAtTheNearDepth) {
    struct Case {
        Vec3 probeAt, probeEuler, eyeAt, eyeEuler;
    };
    const Case cases[] = {
        {{0, 2, 0}, {0, 0, 0}, {0, 5, 10}, {-20, 0, 0}},
        {{1, -1, 3}, {30, 0, 10}, {2, 6, 12}, {-35, 15, 0}},
    };
    for (const Case &c : cases) {
        probeNode->setWorldPosition(c.probeAt);
        probeNode->setWorldRotationFromEuler(c.probeEuler.x, c.probeEuler.y, c.probeEuler.z);
        eyeNode->setWorldPosition(c.eyeAt);
        eyeNode->setWorldRotationFromEuler(c.eyeEuler.x, c.eyeEuler.y, c.eyeEuler.z);
        auto probe = makeProbe(1);
        IntrusivePtr<Camera> eye = makeEye();
        eye->update(true);
        probe->switchProbeType(1, eye);
        ASSERT_TRUE(probe->needRender());

        Vec3 normal{0, 1, 0};
        normal.transformQuat(probeNode->getWorldRotation());
        const Vec3 eyeMirror = ReflectionProbe::reflect(c.eyeAt, normal, normal.dot(c.probeAt));
        EXPECT_NEAR(probeCameraNode->getWorldPosition().distance(eyeMirror), 0.0F, 1e-4F);

        // Points of the plane in front of the mirrored eye all land on the near depth.
        Camera *camera = probe->getCamera();
        Mat4 viewProj;
        Mat4::multiply(camera->getMatProj(), camera->getMatView(), &viewProj);
        Vec3 along{1, 0, 0};
        along.transformQuat(probeNode->getWorldRotation());
        Vec3 across{0, 0, 1};
        across.transformQuat(probeNode->getWorldRotation());
        for (float s : {-3.0F, 0.0F, 4.0F}) {
            const Vec3 onPlane = c.probeAt + along * s + across * (s - 2.0F);
            Vec4 clip{onPlane.x, onPlane.y, onPlane.z, 1.0F};
            viewProj.transformVector(&clip);
            EXPECT_NEAR(clip.z / clip.w, camera->getClipSpaceMinz(), 1e-3F) << "s=" << s;
        }
        probe->switchProbeType(0, eye);
        EXPECT_FALSE(probe->needRender());
        probe->switchProbeType(1, nullptr);
        EXPECT_FALSE(probe->needRender());
    }
}

TEST_F(ReflectionProbeTest, CubeFacesAndResolutionsOutsideTheirRangesAreRefused) {
    auto probe = makeProbe(1);
    ASSERT_TRUE(probe->updateCameraDir(1));
    const Quaternion faceOne = probeCameraNode->getRotation();
    Quaternion expected;
    Quaternion::fromEuler(0.0F, 90.0F, 0.0F, &expected);
    EXPECT_NEAR(std::abs(faceOne.x * expected.x + faceOne.y * expected.y + faceOne.z * expected.z +
                         faceOne.w * expected.w),
                1.0F, 1e-5F);
    for (int32_t face : {-1, 6, INT_MAX, INT_MIN}) {
        EXPECT_FALSE(probe->updateCameraDir(face)) << face;
        const Quaternion &now = probeCameraNode->getRotation();
        EXPECT_TRUE(now.x == faceOne.x && now.y == faceOne.y && now.z == faceOne.z && now.w == faceOne.w) << face;
    }
    // A device naming no limit: capture targets up to the largest 2D texture edge.
    for (int32_t r : {0, -5, ReflectionProbe::FALLBACK_MAX_RESOLUTION + 1, INT_MAX, INT_MIN}) {
        EXPECT_FALSE(probe->setResolution(r)) << r;
        EXPECT_EQ(probe->getResolution(), 256);
    }
    EXPECT_TRUE(probe->setResolution(1));
    EXPECT_TRUE(probe->setResolution(4096));
    EXPECT_EQ(probe->getResolution(), 4096);
    probe->resetCameraParams();
    EXPECT_EQ(probe->getCamera()->width, 4096U);
    EXPECT_EQ(probe->getCamera()->priority, 0U);
    // The device's own limit bounds it.
    device->caps().maxTextureSize = 8192;
    EXPECT_TRUE(probe->setResolution(8192));
    EXPECT_FALSE(probe->setResolution(8193));
    EXPECT_EQ(probe->getResolution(), 8192);
}

TEST_F(ReflectionProbeTest, BakedCubemapDecidesRGBE) {
    ReflectionProbe probe(1);
    IntrusivePtr<TextureCube> cube(new TextureCube());
    probe.cubemap = cube;
    EXPECT_TRUE(probe.validate());
    EXPECT_FALSE(probe.isRGBE());
    cube->isRGBE = true;
    EXPECT_TRUE(probe.isRGBE());
}

// Without a baked cube map a probe reflects its scene's sky and takes the encoding of the
// environment map the scene's skybox settings hold; any missing link reads as RGBE.
TEST_F(ReflectionProbeTest, WithoutACubemapTheSceneSkyDecidesRGBE) {
    IntrusivePtr<Scene> world(new Scene("world"));
    IntrusivePtr<Node> holder(new Node("holder"));
    world->addChild(holder);
    holder->addChild(probeNode);
    auto probe = makeProbe(2);
    EXPECT_TRUE(probe->isRGBE()); // the scene has no skybox settings
    IntrusivePtr<SkyboxInfo> sky(new SkyboxInfo());
    world->getSceneGlobals()->setSkyboxInfo(sky);
    EXPECT_TRUE(probe->isRGBE()); // the settings have no environment map
    IntrusivePtr<TextureCube> envmap(new TextureCube());
    sky->_envmapHDR = envmap;
    sky->_envmapLDR = envmap;
    EXPECT_FALSE(probe->isRGBE());
    envmap->isRGBE = true;
    EXPECT_TRUE(probe->isRGBE());

    envmap->isRGBE = false;
    IntrusivePtr<TextureCube> baked(new TextureCube());
    baked->isRGBE = true;
    probe->cubemap = baked;
    EXPECT_TRUE(probe->isRGBE()); // a baked map decides
    probe->cubemap = nullptr;
    EXPECT_FALSE(probe->isRGBE());
    holder->removeFromParent(); // out of the scene, then the scene goes
    world = nullptr;
    EXPECT_TRUE(probe->isRGBE());
}

TEST_F(ReflectionProbeTest, ModelsSampleOnlyListedProbesWithANode) {
    ReflectionProbeSample sample;
    ReflectionProbe bare(4);
    bare.enable();
    EXPECT_FALSE(sampleReflectionProbe(4, &sample)); // listed, never initialised
    EXPECT_FALSE(sampleReflectionProbe(9, &sample));

    probeNode->setWorldPosition(1.0F, 2.0F, 3.0F);
    auto probe = makeProbe(9);
    probe->setSize(Vec3{4.0F, 5.0F, 6.0F});
    probe->probeType = 1;
    EXPECT_FALSE(sampleReflectionProbe(9, &sample)); // not enabled
    probe->enable();
    ASSERT_TRUE(sampleReflectionProbe(9, &sample));
    EXPECT_TRUE(sample.planar);
    EXPECT_EQ(sample.position, Vec3(1.0F, 2.0F, 3.0F));
    EXPECT_EQ(sample.size, Vec3(4.0F, 5.0F, 6.0F));
    EXPECT_TRUE(sample.rgbe);
    EXPECT_EQ(sample.cubeMipmapLevel, 1U);

    IntrusivePtr<TextureCube> cube(new TextureCube());
    cube->setMipmapLevel(7);
    probe->cubemap = cube;
    ASSERT_TRUE(sampleReflectionProbe(9, &sample));
    EXPECT_FALSE(sample.rgbe);
    EXPECT_EQ(sample.cubeMipmapLevel, 7U);
    probe->destroy();
    EXPECT_FALSE(sampleReflectionProbe(9, &sample));
    bare.destroy();
}

TEST_F(ReflectionProbeTest, CaptureTargetsAreMadeOnceFollowTheResolutionAndLeaveWithTheProbe) {
    auto probe = makeProbe(1);
    ASSERT_NE(probe->realtimePlanarTexture, nullptr);
    EXPECT_EQ(probe->realtimePlanarTexture->getName(), "realtimePlanarTexture");
    EXPECT_NE(probe->realtimePlanarTexture->getGFXTexture(), nullptr);
    EXPECT_EQ(probe->renderArea(), Vec2(256.0F, 256.0F));
    probe->probeType = 1;
    EXPECT_EQ(probe->renderArea(), Vec2(static_cast<float>(probe->realtimePlanarTexture->getWidth()),
                                        static_cast<float>(probe->realtimePlanarTexture->getHeight())));
    probe->probeType = 0;

    probe->captureCubemap();
    EXPECT_TRUE(probe->needRender());
    ASSERT_EQ(probe->bakedCubeTextures.size(), 6U);
    const std::vector<IntrusivePtr<RenderTexture>> first = probe->bakedCubeTextures;
    for (const auto &texture : first) {
        EXPECT_EQ(texture->getName(), "capture");
        ASSERT_NE(texture->getGFXTexture(), nullptr);
        EXPECT_EQ(texture->getGFXTexture()->getWidth(), 256U);
    }
    EXPECT_EQ(probe->getCamera()->window, first[0]->getWindow()) << "the camera draws into face 0's target";
    probe->captureCubemap();
    EXPECT_EQ(probe->bakedCubeTextures, first) << "made only once";

    ASSERT_TRUE(probe->setResolution(512));
    for (const auto &texture : first) {
        EXPECT_EQ((std::pair{texture->getGFXTexture()->getWidth(), texture->getGFXTexture()->getHeight()}),
                  (std::pair{512U, 512U}));
    }
    EXPECT_EQ(root->getWindows().size(), 7U);
    probe->destroy();
    EXPECT_TRUE(probe->bakedCubeTextures.empty());
    EXPECT_EQ(probe->realtimePlanarTexture, nullptr);
    EXPECT_TRUE(root->getWindows().empty()) << "every target gave its window back";
    EXPECT_EQ(first[0]->getGFXTexture(), nullptr);

    auto twice = makeProbe(2);
    ASSERT_TRUE(twice->initialize(probeNode, probeCameraNode));
    EXPECT_EQ(root->getWindows().size(), 1U) << "a second initialize keeps one planar target";
}

TEST_F(ReflectionProbeTest, ThePlanarTextureReachesVisiblePlanarModelsInsideTheBox) {
    auto probe = std::make_unique<ReflectionProbe>(1);
    probe->visibility = 0x1;
    ASSERT_TRUE(probe->initialize(probeNode, probeCameraNode));
    probe->setSize(Vec3{2.0F, 2.0F, 2.0F});

    struct Case {
        const char *name;
        bool enabled;
        uint32_t probeType;
        uint32_t layer;
        uint32_t visFlags;
        bool bounded;
        float at;
        bool receives;
    };
    const Case cases[] = {
        {"planar, seen, inside", true, 2, 0x1, 0, true, 1.0F, true},
        {"seen through its flags", true, 2, 0x2, 0x1, true, 1.0F, true},
        {"disabled", false, 2, 0x1, 0, true, 1.0F, false},
        {"baked cube map", true, 1, 0x1, 0, true, 1.0F, false},
        {"layer outside the mask", true, 2, 0x2, 0, true, 1.0F, false},
        {"no world bounds", true, 2, 0x1, 0, false, 1.0F, false},
        {"outside the box", true, 2, 0x1, 0, true, 10.0F, false},
    };
    IntrusivePtr<RenderScene> scene(new RenderScene());
    ASSERT_TRUE(scene->initialize({"probe scene"}));
    std::vector<IntrusivePtr<Model>> models;
    for (const Case &c : cases) {
        IntrusivePtr<Model> model(new Model());
        IntrusivePtr<Node> node(new Node(c.name));
        node->setLayer(c.layer);
        model->setNode(node);
        model->visFlags = c.visFlags;
        if (c.bounded) model->worldBounds = new geometry::AABB(c.at, 0, 0, 0.5F, 0.5F, 0.5F);
        scene->addModel(model);
        model->enabled = c.enabled;
        model->reflectionProbeType = c.probeType;
        model->localDataUpdated = false;
        models.push_back(model);
    }
    probe->updatePlanarTexture(nullptr);
    probe->updatePlanarTexture(scene);
    for (size_t i = 0; i < models.size(); ++i) EXPECT_EQ(models[i]->localDataUpdated, cases[i].receives) << cases[i].name;
    for (const auto &model : models) scene->removeModel(model);
}

} // namespace
} // namespace ox::scene
