// The root's frames over real render scenes, models and cameras, rendered through the test
// runtime; and the scene settings a scene made under the root binds at activation.
#include <functional>
#include <random>

#include "SceneFixture.h"
#include "base/Object.h"
#include "core/scene-graph/Node.h"
#include "core/scene-graph/Scene.h"
#include "core/scene-graph/SceneGlobals.h"
#include "core/assets/RenderTexture.h"
#include "core/assets/TextureCube.h"
#include "gi/light-probe/LightProbeInfo.h"
#include "scene/Ambient.h"
#include "scene/Camera.h"
#include "scene/Fog.h"
#include "scene/Material.h"
#include "scene/Model.h"
#include "scene/Octree.h"
#include "scene/PostSettings.h"
#include "scene/PunctualLights.h"
#include "scene/RenderWindow.h"
#include "scene/RenderScene.h"
#include "scene/SceneServices.h"
#include "scene/Shadows.h"
#include "scene/Skin.h"
#include "scene/Skybox.h"
#include "support/CaptureStdout.h"

namespace ox::scene::test {
namespace {

// Hands the root its enabled cameras in list order, as a render window does.
struct CameraWindow final : services::RenderWindow {
    bool initialize(gfx::Device *, const services::RenderWindowInfo &) override { return true; }
    void destroy() override {}
    void resize(uint32_t, uint32_t) override {}
    void extractRenderCameras(std::vector<services::Camera *> &list) override {
        for (auto &camera : cameras) {
            if (camera->enabled) list.push_back(camera.get());
        }
    }
    void onNativeWindowDestroy(uint32_t) override {}
    void onNativeWindowResume(uint32_t) override {}
    gfx::Swapchain *getSwapchain() const override { return nullptr; }
    void setSwapchain(gfx::Swapchain *) override {}
    uint32_t getWidth() const override { return 1; }
    uint32_t getHeight() const override { return 1; }
    void attachCamera(services::Camera *) override {}
    void detachCamera(services::Camera *) override {}
    std::vector<IntrusivePtr<Camera>> cameras;
};

class RootFrameTest : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        installSceneServices(); // the fixture's rig puts the services back afterwards
        services::renderServices().newRenderWindow = [] { return new CameraWindow(); };
    }
};

TEST_F(RootFrameTest, HundredFramesRenderTheSortedCamerasOfFreshlyUpdatedScenes) {
    constexpr uint32_t PRIORITIES = 4;
    std::mt19937 random(417);
    std::vector<Camera *> collectionOrder; // windows in list order, each window's cameras in its order
    for (int w = 0; w < 2; ++w) {
        auto *window = static_cast<CameraWindow *>(root->createWindow({}));
        ASSERT_NE(window, nullptr);
        for (int c = 0; c < 3; ++c) {
            window->cameras.emplace_back(new Camera(device));
            collectionOrder.push_back(window->cameras.back());
        }
    }
    std::vector<IntrusivePtr<Model>> models; // one per scene, moved every frame
    for (int s = 0; s < 2; ++s) {
        auto *scene = dynamic_cast<RenderScene *>(root->createScene({}));
        ASSERT_NE(scene, nullptr);
        IntrusivePtr<Model> model(new Model());
        model->node = new Node("moving");
        model->transform = model->node;
        model->createBoundingShape(Vec3(-1.0F, -1.0F, -1.0F), Vec3(1.0F, 1.0F, 1.0F));
        model->enabled = true;
        scene->addModel(model);
        models.push_back(model);
    }

    uint32_t frame = 0;
    std::vector<std::vector<services::Camera *>> rendered;
    runtime->onRender = [&](const std::vector<services::Camera *> &cameras) {
        rendered.push_back(cameras);
        // Both scenes were updated for this frame before it renders: stamp and world box.
        for (size_t s = 0; s < models.size(); ++s) {
            EXPECT_EQ(models[s]->updateStamp, frame) << "scene " << s;
            EXPECT_EQ(models[s]->getWorldBounds()->center, Vec3(static_cast<float>(frame), static_cast<float>(s), 0.0F))
                << "scene " << s << " frame " << frame;
        }
    };
    for (frame = 1; frame <= 100; ++frame) {
        for (Camera *camera : collectionOrder) {
            camera->priority = random() % PRIORITIES;
            camera->enabled = random() % 4 != 0;
        }
        for (size_t s = 0; s < models.size(); ++s) {
            models[s]->node->setPosition(Vec3(static_cast<float>(frame), static_cast<float>(s), 0.0F));
        }
        // Ascending priority; equal priorities in collection order.
        std::vector<services::Camera *> expected;
        for (uint32_t priority = 0; priority < PRIORITIES; ++priority) {
            for (Camera *camera : collectionOrder) {
                if (camera->enabled && camera->priority == priority) expected.push_back(camera);
            }
        }
        const size_t renders = rendered.size();
        root->frameMove(0.016F, static_cast<int32_t>(frame));
        ASSERT_EQ(rendered.size(), renders + (expected.empty() ? 0 : 1)) << frame;
        if (!expected.empty()) {
            EXPECT_EQ(rendered.back(), expected) << "frame " << frame;
        }
        EXPECT_EQ(root->getCameraList().size(), expected.size()) << "the list is refilled, not appended";
    }

    // Without an enabled camera nothing renders and the scenes stay as the last frame left them.
    for (Camera *camera : collectionOrder) camera->enabled = false;
    const size_t renders = rendered.size();
    root->frameMove(0.016F, 101);
    EXPECT_EQ(rendered.size(), renders);
    EXPECT_EQ(models[0]->updateStamp, 100U);
}

// A window that cannot start says why; the root, and a render texture making its window anew,
// pass the failure on without a report of their own.
TEST_F(RootFrameTest, AWindowThatCannotStartIsReportedOnce) {
    services::renderServices().newRenderWindow = [] { return new RenderWindow(); };
    IRenderTextureCreateInfo size;
    size.width = 4;
    size.height = 4;
    IntrusivePtr<RenderTexture> texture(new RenderTexture());
    texture->initialize(size);
    ASSERT_NE(texture->getWindow(), nullptr);
    const std::function<void()> starts[] = {
        [&] { EXPECT_EQ(root->createWindow({}), nullptr); },
        [&] { texture->initialize(size); },
    };
    for (const auto &start : starts) {
        device->refuseCreating(gfx::ObjectType::RENDER_PASS, true);
        const std::string out = ox::test::captureStdout(start);
        device->refuseCreating(gfx::ObjectType::RENDER_PASS, false);
        std::vector<std::string> errors;
        for (const std::string &line : ox::test::splitLines(out)) {
            const std::string text = ox::test::withoutTime(line);
            if (text.rfind("[ERROR]: ", 0) == 0 && text.rfind("[ERROR]: [ERROR] file ", 0) != 0) errors.push_back(text);
        }
        EXPECT_EQ(errors, std::vector<std::string>{"[ERROR]: RenderWindow: the device made no render pass"}) << out;
    }
    texture->destroy();
}

TEST_F(RootFrameTest, ModelsAndLightsOfEveryKindLeaveTheirSceneThroughTheRoot) {
    auto *scene = dynamic_cast<RenderScene *>(root->createScene({}));
    ASSERT_NE(scene, nullptr);
    IntrusivePtr<Model> model(new Model());
    scene->addModel(model);
    IntrusivePtr<DirectionalLight> directional(new DirectionalLight());
    IntrusivePtr<SphereLight> sphere(new SphereLight());
    IntrusivePtr<SpotLight> spot(new SpotLight());
    IntrusivePtr<PointLight> point(new PointLight());
    IntrusivePtr<RangedDirectionalLight> ranged(new RangedDirectionalLight());
    scene->addDirectionalLight(directional);
    scene->addSphereLight(sphere);
    scene->addSpotLight(spot);
    scene->addPointLight(point);
    scene->addRangedDirLight(ranged);

    root->destroyModel(model);
    for (Light *light : std::initializer_list<Light *>{directional, sphere, spot, point, ranged}) {
        ASSERT_EQ(light->getScene(), scene) << "type " << light->getType();
        root->destroyLight(light);
        EXPECT_EQ(light->getScene(), nullptr) << "type " << light->getType();
    }
    EXPECT_TRUE(scene->getModels().empty());
    EXPECT_EQ(model->getScene(), nullptr);
    EXPECT_TRUE(scene->getDirectionalLights().empty());
    EXPECT_TRUE(scene->getSphereLights().empty());
    EXPECT_TRUE(scene->getSpotLights().empty());
    EXPECT_TRUE(scene->getPointLights().empty());
    EXPECT_TRUE(scene->getRangedDirLights().empty());

    IntrusivePtr<services::Camera> made(root->createCamera());
    auto *camera = dynamic_cast<Camera *>(made.get());
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->device, device);
}

// Every settings object of a scene's globals, bound at activation to the scene data's objects.
struct FullSceneData final : services::PipelineSceneData {
    bool hasLightProbes() const override { return withOptional; }
    bool hasSkin() const override { return withOptional; }
    bool hasPostSettings() const override { return withOptional; }
    services::Model *getEnabledSkyboxModel() const override { return nullptr; }
    Ambient *getAmbient() override { return &ambient; }
    Fog *getFog() override { return &fog; }
    Octree *getOctree() override { return &octree; }
    gi::LightProbes *getLightProbes() override { return &probes; }
    Skybox *getSkybox() override { return &skybox; }
    Shadows *getShadows() override { return &shadows; }
    Skin *getSkin() override { return &skin; }
    PostSettings *getPostSettings() override { return &post; }
    bool withOptional{true};
    Ambient ambient;
    Fog fog;
    Octree octree;
    gi::LightProbes probes;
    Skybox skybox;
    Shadows shadows;
    Skin skin;
    PostSettings post;
};

class SceneActivationTest : public RootFrameTest {
protected:
    template <typename Info>
    Info *info(SceneGlobals &globals, services::SceneInfoKind kind) {
        auto *typed = dynamic_cast<Info *>(globals.getInfo(kind));
        EXPECT_NE(typed, nullptr) << "slot " << static_cast<uint32_t>(kind);
        return typed;
    }
};

TEST_F(SceneActivationTest, EverySettingsSlotBindsItsRuntimeObject) {
    using Kind = services::SceneInfoKind;
    for (bool withOptional : {true, false}) {
        FullSceneData data;
        data.withOptional = withOptional;
        runtime->sceneData = &data;
        IntrusivePtr<Scene> scene(new Scene("level"));
        SceneGlobals &globals = *scene->getSceneGlobals();
        auto *shadows = info<ShadowsInfo>(globals, Kind::SHADOWS);
        auto *skybox = info<SkyboxInfo>(globals, Kind::SKYBOX);
        auto *skin = info<SkinInfo>(globals, Kind::SKIN);
        auto *post = info<PostSettingsInfo>(globals, Kind::POST_SETTINGS);
        auto *probes = info<gi::LightProbeInfo>(globals, Kind::LIGHT_PROBES);
        ASSERT_TRUE(shadows && skybox && skin && post && probes);
        shadows->setMaxReceived(7);
        skybox->setUseHDR(false);
        skin->setBlurRadius(0.5F);
        post->setToneMappingType(static_cast<ToneMappingType>(1));
        probes->setGiScale(2.0F);

        scene->_activate(true);
        EXPECT_EQ(shadows->_resource, &data.shadows);
        EXPECT_EQ(data.shadows.maxReceived, 7U);
        EXPECT_EQ(skybox->_resource, &data.skybox);
        EXPECT_FALSE(data.skybox.isUseHDR());
        // Skin, post settings and light probes only when the scene data has them.
        EXPECT_EQ(skin->_resource, withOptional ? &data.skin : nullptr);
        EXPECT_EQ(data.skin.blurRadius == 0.5F, withOptional);
        EXPECT_EQ(post->_resource, withOptional ? &data.post : nullptr);
        EXPECT_EQ(data.post.toneMappingType == static_cast<ToneMappingType>(1), withOptional);
        EXPECT_EQ(data.probes.giScale == 2.0F, withOptional);
        // The render scene took the scene data's octree.
        auto *renderScene = dynamic_cast<RenderScene *>(scene->getRenderScene());
        ASSERT_NE(renderScene, nullptr);
        EXPECT_EQ(renderScene->getOctree(), &data.octree);

        // Bound: later edits reach the runtime object.
        shadows->setMaxReceived(3);
        EXPECT_EQ(data.shadows.maxReceived, 3U);
        scene->destroy();
        OXObject::deferredDestroy(); // what the next frame would do
        runtime->sceneData = nullptr;
    }
}

} // namespace
} // namespace ox::scene::test
