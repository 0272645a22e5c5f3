#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>

#include "ClassicFixture.h"
#include "renderer/pipeline/classic/RenderQueue.h"
#include "renderer/pipeline/classic/SceneCulling.h"
#include "scene/LODGroup.h"
#include "scene/Light.h"
#include "scene/Octree.h"
#include "scene/PunctualLights.h"
#include "scene/Material.h" // Skybox.h holds materials
#include "scene/Skybox.h"

namespace ox::pipeline::test {
namespace {

constexpr float HOSTILE_NAN = std::numeric_limits<float>::quiet_NaN();
constexpr auto SKYBOX_ONLY = static_cast<gfx::ClearFlagBit>(8);
constexpr auto SKYBOX_AND_COLOUR = static_cast<gfx::ClearFlagBit>(9);

std::vector<const scene::Model *> modelsOf(const RenderObjectList &objects) {
    std::vector<const scene::Model *> models;
    for (const RenderObject &object : objects) models.push_back(object.model);
    return models;
}

std::multiset<const scene::Model *> asSet(const RenderObjectList &objects) {
    const auto models = modelsOf(objects);
    return {models.begin(), models.end()};
}

std::string captured(const std::function<void()> &work) {
    testing::internal::CaptureStdout();
    work();
    return testing::internal::GetCapturedStdout();
}

using SceneCulling = ClassicFixture;

TEST_F(SceneCulling, BruteForceAndOctreeFindTheSameModelsAndCasters) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> pos(-150.0F, 150.0F);
    std::uniform_int_distribution<int> coin(0, 9);
    IntrusivePtr<Node> hiddenLayer(new Node("hidden"));
    hiddenLayer->setLayer(1U << 20);
    for (int i = 0; i < 400; ++i) {
        IntrusivePtr<scene::Model> model = boxModel({pos(rng), pos(rng), pos(rng) - 50.0F}, 0.5F + coin(rng));
        model->enabled = coin(rng) != 0;
        model->castShadow = coin(rng) < 3;
        if (coin(rng) == 0) model->worldBounds = nullptr;
        if (coin(rng) == 1) {
            model->visFlags = 0;
            model->node = hiddenLayer; // fails the mask, unless by its flags
        }
        if (i % 97 == 0) model->worldBounds->center.set(HOSTILE_NAN, 0, -10); // a hostile position
        renderScene->addModel(model);
    }
    IntrusivePtr<scene::Camera> camera = newCamera({10, -5, 20});
    camera->visibility = ~(1U << 20);

    sceneCulling(pipeline, camera);
    const auto bruteForce = asSet(data->getRenderObjects());
    const auto casters = asSet(layers().getCastShadowObjects());
    EXPECT_GT(bruteForce.size(), 40U);
    EXPECT_LT(bruteForce.size(), 300U);

    enableOctree();
    ASSERT_EQ(renderScene->getOctree(), data->getOctree());
    EXPECT_GT(data->getOctree()->getModelCount(), 300U);
    sceneCulling(pipeline, camera);
    EXPECT_EQ(asSet(data->getRenderObjects()), bruteForce);
    EXPECT_EQ(asSet(layers().getCastShadowObjects()), casters);
    EXPECT_EQ(asSet(layers().getLayerObjects()), casters);

    // Depth is along the camera's forward axis from its position, to the box's centre.
    for (const RenderObject &object : data->getRenderObjects()) {
        const geometry::AABB *bounds = object.model->getWorldBounds();
        if (!bounds || std::isnan(bounds->center.x)) continue;
        EXPECT_FLOAT_EQ(object.depth, 20.0F - bounds->center.z);
    }
}

TEST_F(SceneCulling, CastersEnterTheShadowListsWhateverTheCameraSeesButDisabledOnesNothing) {
    IntrusivePtr<scene::Model> behind = boxModel({0, 0, 50});
    behind->castShadow = true;
    IntrusivePtr<scene::Model> masked = boxModel({0, 0, -10});
    masked->castShadow = true;
    masked->visFlags = 0;
    masked->node->setLayer(1U << 3);
    IntrusivePtr<scene::Model> disabled = boxModel({0, 0, -10});
    disabled->castShadow = true;
    disabled->enabled = false;
    IntrusivePtr<scene::Model> unbounded = boxModel({0, 0, 500});
    unbounded->worldBounds = nullptr;
    IntrusivePtr<scene::Model> nodeless = boxModel({0, 0, -10});
    nodeless->node = nullptr;
    for (const auto &m : {behind, masked, disabled, unbounded, nodeless}) renderScene->addModel(m);
    IntrusivePtr<scene::Camera> camera = newCamera();
    camera->visibility = ~(1U << 3);

    for (bool octree : {false, true}) {
        SCOPED_TRACE(octree ? "octree" : "brute force");
        if (octree) enableOctree();
        sceneCulling(pipeline, camera);
        EXPECT_EQ(asSet(layers().getCastShadowObjects()), (std::multiset<const scene::Model *>{behind, masked}));
        EXPECT_EQ(asSet(layers().getLayerObjects()), (std::multiset<const scene::Model *>{behind, masked}));
        EXPECT_EQ(asSet(data->getRenderObjects()), (std::multiset<const scene::Model *>{unbounded, nodeless}));
        const auto objects = data->getRenderObjects();
        const auto it = std::find_if(objects.begin(), objects.end(), [&](const RenderObject &o) { return o.model == nodeless; });
        ASSERT_NE(it, objects.end());
        EXPECT_EQ(it->depth, 0.0F); // no node, no depth
    }
}

TEST_F(SceneCulling, SkyboxComesFirstOrItsAbsenceIsReportedForSkyboxOnlyCameras) {
    IntrusivePtr<scene::Model> model = boxModel({0, 0, -10});
    renderScene->addModel(model);
    IntrusivePtr<scene::Camera> camera = newCamera();
    camera->name = "sky-eye";

    camera->clearFlag = SKYBOX_ONLY;
    std::string out = captured([&] { sceneCulling(pipeline, camera); });
    EXPECT_NE(out.find("15100"), std::string::npos) << out;
    EXPECT_NE(out.find("sky-eye"), std::string::npos) << out;
    EXPECT_EQ(modelsOf(data->getRenderObjects()), (std::vector<const scene::Model *>{model}));
    camera->clearFlag = SKYBOX_AND_COLOUR;
    out = captured([&] { sceneCulling(pipeline, camera); });
    EXPECT_EQ(out.find("15100"), std::string::npos) << out;

    scene::Skybox *skybox = data->getSkybox();
    skybox->setEnabled(true);
    ASSERT_NE(skybox->getModel(), nullptr);
    for (bool octree : {false, true}) {
        SCOPED_TRACE(octree ? "octree" : "brute force");
        if (octree) {
            enableOctree();
            renderScene->addModel(skybox->getModel()); // listed in the scene, drawn once
        }
        out = captured([&] { sceneCulling(pipeline, camera); });
        EXPECT_EQ(out.find("15100"), std::string::npos) << out;
        ASSERT_FALSE(data->getRenderObjects().empty());
        EXPECT_EQ(data->getRenderObjects()[0].model, skybox->getModel());
        EXPECT_EQ(asSet(data->getRenderObjects()), (std::multiset<const scene::Model *>{skybox->getModel(), model}));
    }
    camera->clearFlag = static_cast<gfx::ClearFlagBit>(7);
    sceneCulling(pipeline, camera);
    EXPECT_EQ(modelsOf(data->getRenderObjects()), (std::vector<const scene::Model *>{model}));
}

TEST_F(SceneCulling, ModelsDroppedByLevelOfDetailAreInNoList) {
    const TwoLevelLod lod = addTwoLevelLod(true);
    const std::vector<IntrusivePtr<scene::Model>> &levels = lod.levels;
    const IntrusivePtr<scene::Camera> &camera = lod.camera;
    ASSERT_TRUE(renderScene->isCulledByLod(camera, levels[1]));

    for (bool octree : {false, true}) {
        SCOPED_TRACE(octree ? "octree" : "brute force");
        if (octree) enableOctree();
        sceneCulling(pipeline, camera);
        const std::multiset<const scene::Model *> shown{levels[0]};
        EXPECT_EQ(asSet(data->getRenderObjects()), shown);
        EXPECT_EQ(asSet(layers().getCastShadowObjects()), shown);
    }
    // Without its group the next frame draws every level.
    renderScene->removeLODGroups();
    sceneCulling(pipeline, camera);
    EXPECT_EQ(asSet(data->getRenderObjects()), (std::multiset<const scene::Model *>{levels[0], levels[1]}));
    renderScene->removeCameras();
}

TEST_F(SceneCulling, NaNPositionsReachTheQueueAndSortLast) {
    IntrusivePtr<scene::Model> hostile = boxModel({0, 0, -10});
    hostile->worldBounds->center.set(HOSTILE_NAN, HOSTILE_NAN, HOSTILE_NAN);
    hostile->worldBounds->halfExtents.set(HOSTILE_NAN, HOSTILE_NAN, HOSTILE_NAN);
    IntrusivePtr<scene::Model> unbounded = boxModel({0, 0, -10});
    unbounded->worldBounds = nullptr;
    unbounded->node->setPosition({HOSTILE_NAN, 0, HOSTILE_NAN});
    renderScene->addModel(hostile);
    renderScene->addModel(unbounded);
    std::vector<IntrusivePtr<scene::Model>> plain;
    for (int i = 0; i < 20; ++i) {
        plain.push_back(boxModel({0, 0, -2.0F - static_cast<float>(i)}));
        renderScene->addModel(plain.back());
        addSubModel(*plain.back(), {standinPass(false)});
    }
    addSubModel(*unbounded, {standinPass(false)});
    IntrusivePtr<scene::Camera> camera = newCamera();
    sceneCulling(pipeline, camera);

    RenderQueue queue(pipeline, {false, getPhaseID("default"), opaqueCompareFn});
    for (const RenderObject &object : data->getRenderObjects()) {
        if (!object.model->subModels.empty()) queue.insertRenderPass(object, 0, 0);
    }
    queue.sort();
    const auto &entries = queue.getQueue();
    ASSERT_EQ(entries.size(), 21U);
    EXPECT_TRUE(std::isnan(entries.back().depth));
    for (size_t i = 0; i + 1 < entries.size(); ++i) EXPECT_FALSE(std::isnan(entries[i].depth)) << i;
}

TEST_F(SceneCulling, PunctualLightsReachTheViewUnlessBaked) {
    auto local = [&](auto *light, const Vec3 &position, float range, bool baked) {
        light->position = position;
        light->setRange(range);
        light->baked = baked;
        return light;
    };
    IntrusivePtr<scene::SpotLight> spot(local(new scene::SpotLight(), {0, 0, -20}, 5, false));
    IntrusivePtr<scene::SphereLight> sphere(local(new scene::SphereLight(), {0, 0, 30}, 40, false)); // reaches in
    IntrusivePtr<scene::PointLight> far(local(new scene::PointLight(), {0, 0, 300}, 5, false));
    IntrusivePtr<scene::PointLight> baked(local(new scene::PointLight(), {0, 0, -20}, 5, true));
    IntrusivePtr<scene::RangedDirectionalLight> inside(new scene::RangedDirectionalLight());
    inside->node = new Node("inside");
    inside->node->setPosition({0, 0, -10});
    IntrusivePtr<scene::RangedDirectionalLight> outside(new scene::RangedDirectionalLight());
    outside->node = new Node("outside");
    outside->node->setPosition({0, 0, 10});
    renderScene->addPointLight(far);
    renderScene->addPointLight(baked);
    renderScene->addSphereLight(sphere);
    renderScene->addSpotLight(spot);
    renderScene->addRangedDirLight(outside);
    renderScene->addRangedDirLight(inside);
    IntrusivePtr<scene::Camera> camera = newCamera();
    validPunctualLightsCulling(pipeline, camera);
    // Spot, sphere, point, then ranged directional lights.
    EXPECT_EQ(data->getValidPunctualLights(),
              (std::vector<const scene::Light *>{spot.get(), sphere.get(), inside.get()}));
}

class ShadowLayers : public SceneCulling {
protected:
    void SetUp() override {
        SceneCulling::SetUp();
        light = new scene::DirectionalLight();
        light->csmLevel = 4;
        renderScene->setMainLight(light);
        // Layer 0 spans x in [-10, 10], layer 1 x in [-30, 30]; both z 0 to -100 from the origin.
        Mat4 origin;
        layers().getLayer(0)->getValidFrustum().createOrtho(20, 200, 0, 100, origin);
        layers().getLayer(1)->getValidFrustum().createOrtho(60, 200, 0, 100, origin);
        wholly = boxModel({0, 0, -50});
        partly = boxModel({10, 0, -50});
        away = boxModel({25, 0, -50});
        for (const auto &m : {wholly, partly, away}) {
            m->castShadow = true;
            renderScene->addModel(m);
        }
        camera = newCamera();
    }
    std::vector<std::multiset<const scene::Model *>> cullLayers() {
        sceneCulling(pipeline, camera);
        std::vector<std::multiset<const scene::Model *>> result;
        for (uint32_t level : {0U, 1U}) {
            shadowCulling(pipeline, camera, layers().getLayer(level));
            result.push_back(asSet(layers().getLayer(level)->getShadowObjects()));
        }
        return result;
    }

    IntrusivePtr<scene::DirectionalLight> light;
    IntrusivePtr<scene::Model> wholly, partly, away;
    IntrusivePtr<scene::Camera> camera;
};

TEST_F(ShadowLayers, ACasterWhollyInsideAnEarlierLayerIsDrawnThereOnly) {
    light->csmOptimizationMode = 2;
    auto got = cullLayers();
    EXPECT_EQ(got[0], (std::multiset<const scene::Model *>{wholly, partly}));
    EXPECT_EQ(got[1], (std::multiset<const scene::Model *>{partly, away}));

    light->csmOptimizationMode = 1;
    got = cullLayers();
    EXPECT_EQ(got[0], (std::multiset<const scene::Model *>{wholly, partly}));
    EXPECT_EQ(got[1], (std::multiset<const scene::Model *>{wholly, partly, away}));

}

TEST_F(ShadowLayers, CascadesCulledInOnePassMatchCullingThemOneByOne) {
    data->setCSMSupported(true);
    light->csmLevel = 2; // the flow draws levels 0 and 1
    sceneCulling(pipeline, camera);
    std::vector<std::vector<const scene::Model *>> oneByOne;
    for (uint32_t level : {0U, 1U}) {
        shadowCulling(pipeline, camera, layers().getLayer(level));
        oneByOne.push_back(modelsOf(layers().getLayer(level)->getShadowObjects()));
    }
    const auto leftOver = modelsOf(layers().getLayerObjects());
    ASSERT_EQ(oneByOne[0], (std::vector<const scene::Model *>{wholly, partly}));
    ASSERT_EQ(oneByOne[1], (std::vector<const scene::Model *>{partly, away}));

    sceneCulling(pipeline, camera);
    cascadeShadowCulling(pipeline, camera, 0);
    EXPECT_EQ(modelsOf(layers().getLayer(0)->getShadowObjects()), oneByOne[0]);
    EXPECT_EQ(modelsOf(layers().getLayer(1)->getShadowObjects()), oneByOne[1]);
    EXPECT_EQ(modelsOf(layers().getLayerObjects()), leftOver);
}

// Culling one cascade again thins nothing twice, and each new filling of the layer objects culls anew.
TEST_F(ShadowLayers, ACascadeKeepsItsCastersUntilTheLayerObjectsAreFilledAgain) {
    data->setCSMSupported(true);
    light->csmLevel = 2;
    sceneCulling(pipeline, camera);
    for (int pass = 0; pass < 2; ++pass) {
        cascadeShadowCulling(pipeline, camera, 0);
        EXPECT_EQ(asSet(layers().getLayer(0)->getShadowObjects()), (std::multiset<const scene::Model *>{wholly, partly}))
            << "pass " << pass;
    }
    partly->castShadow = false;
    sceneCulling(pipeline, camera);
    cascadeShadowCulling(pipeline, camera, 1);
    EXPECT_EQ(asSet(layers().getLayer(1)->getShadowObjects()), (std::multiset<const scene::Model *>{wholly, away}));
}

// The cascades are culled together once a frame, and a frame whose scene and cascades stand as
// they did keeps what the last culling made: each frame's casters are those of the scene and
// cascades as they stand then, one input changed at a time after a frame that changed nothing.
TEST_F(ShadowLayers, EachFrameCullsTheCascadesAsTheyStandThen) {
    data->setCSMSupported(true);
    light->csmLevel = 2;
    using Set = std::multiset<const scene::Model *>;
    auto frame = [&] {
        sceneCulling(pipeline, camera);
        cascadeShadowCulling(pipeline, camera, 0);
        return std::vector<Set>{asSet(layers().getLayer(0)->getShadowObjects()),
                                asSet(layers().getLayer(1)->getShadowObjects())};
    };
    auto twoFrames = [&] {
        const std::vector<Set> changed = frame();
        const std::vector<Set> still = frame();
        EXPECT_EQ(still, changed) << "a frame that changed nothing";
        return changed;
    };
    EXPECT_EQ(twoFrames(), (std::vector<Set>{{wholly, partly}, {partly, away}}));

    wholly->worldBounds->center.x = 25; // out of layer 0, into layer 1
    EXPECT_EQ(twoFrames(), (std::vector<Set>{{partly}, {partly, away, wholly}})) << "a caster moved";

    layers().getLayer(1)->getValidFrustum().createOrtho(20, 200, 0, 100, Mat4()); // now as narrow as layer 0
    EXPECT_EQ(twoFrames(), (std::vector<Set>{{partly}, {partly}})) << "a cascade moved";

    light->csmLevel = 1; // one cascade: the map is level 0's alone
    layers().getLayer(1)->clearShadowObjects();
    EXPECT_EQ(twoFrames(), (std::vector<Set>{{partly}, {}})) << "the cascade count changed";

    away->worldBounds->center.x = 0;
    EXPECT_EQ(twoFrames(), (std::vector<Set>{{partly, away}, {}})) << "a caster moved in";

    renderScene->removeModel(away);
    EXPECT_EQ(twoFrames(), (std::vector<Set>{{partly}, {}})) << "a caster removed";
    EXPECT_EQ(asSet(layers().getLayerObjects()), (Set{partly, wholly})) << "the layer objects as culling left them";
}

TEST_F(ShadowLayers, CastersThatStoppedCastingLeaveTheLayerObjects) {
    sceneCulling(pipeline, camera);
    partly->castShadow = false;
    away->enabled = false;
    shadowCulling(pipeline, camera, layers().getLayer(0));
    EXPECT_EQ(asSet(layers().getLayer(0)->getShadowObjects()), (std::multiset<const scene::Model *>{wholly}));
    EXPECT_EQ(asSet(layers().getLayerObjects()), (std::multiset<const scene::Model *>{}));
    shadowCulling(pipeline, camera, layers().getLayer(1));
    EXPECT_TRUE(layers().getLayer(1)->getShadowObjects().empty());
}

} // namespace
} // namespace ox::pipeline::test
