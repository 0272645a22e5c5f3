#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "script/jswrapper/v8/ScriptEngine.h"
#include "core/geometry/AABB.h"
#include "core/scene-graph/Scene.h"
#include "gi/light-probe/LightProbeInfo.h"
#include "scene/Camera.h"
#include "scene/DrawBatch2D.h"
#include "scene/LODGroup.h"
#include "scene/Light.h"
#include "scene/LodStateCache.h"
#include "scene/Model.h"
#include "scene/Octree.h"
#include "scene/PunctualLights.h"
#include "scene/RenderScene.h"
#include "scene/SceneServices.h"
#include "SceneTestSupport.h"

namespace ox::scene {
namespace {

using Calls = std::vector<std::string>;

class RecordingModel final : public Model {
public:
    RecordingModel(Calls &calls, std::string name) : _calls(calls), _name(std::move(name)) {}
    void updateTransform(uint32_t stamp) override {
        if (onTransform) onTransform();
        _calls.push_back(_name + ".transform" + std::to_string(stamp));
    }
    void updateUBOs(uint32_t stamp) override { _calls.push_back(_name + ".ubos" + std::to_string(stamp)); }

private:
    Calls &_calls;
    std::string _name;

public:
    std::function<void()> onTransform;
};

IntrusivePtr<RenderScene> newScene() {
    IntrusivePtr<RenderScene> scene(new RenderScene());
    EXPECT_TRUE(scene->initialize({"main"}));
    return scene;
}

std::string captured(const std::function<void()> &work) {
    testing::internal::CaptureStdout();
    work();
    return testing::internal::GetCapturedStdout();
}

// Adds a, b, a, c, removes the first a, then a light never added.
template <typename T>
void checkLightList(RenderScene &scene, void (RenderScene::*add)(T *), void (RenderScene::*remove)(services::Light *),
                    const std::vector<IntrusivePtr<T>> &(RenderScene::*list)() const, const char *warning) {
    IntrusivePtr<T> a(new T());
    IntrusivePtr<T> b(new T());
    IntrusivePtr<T> c(new T());
    for (T *light : {a.get(), b.get(), a.get(), c.get()}) (scene.*add)(light);
    EXPECT_EQ(a->getScene(), &scene) << warning;
    (scene.*remove)(a.get()); // the first of the two entries
    const auto &lights = (scene.*list)();
    ASSERT_EQ(lights.size(), 3U);
    EXPECT_EQ(lights[0], b.get());
    EXPECT_EQ(lights[1], a.get());
    EXPECT_EQ(lights[2], c.get());
    EXPECT_EQ(a->getScene(), nullptr);
    IntrusivePtr<T> stranger(new T());
    EXPECT_NE(captured([&] { (scene.*remove)(stranger.get()); }).find(warning), std::string::npos);
    EXPECT_EQ(lights.size(), 3U);
}

TEST(RenderScene, ListsKeepOrderAttachAsTheirKindSaysAndWarnOnAbsentEntries) {
    IntrusivePtr<RenderScene> scene = newScene();
    EXPECT_EQ(scene->getName(), "main");
    EXPECT_EQ(scene->generateModelId(), 0U);
    EXPECT_EQ(scene->generateModelId(), 1U);
    EXPECT_EQ(scene->generateModelId(), 2U);

    checkLightList<SphereLight>(*scene, &RenderScene::addSphereLight, &RenderScene::removeSphereLight,
                                &RenderScene::getSphereLights, "Try to remove invalid sphere light.");
    checkLightList<SpotLight>(*scene, &RenderScene::addSpotLight, &RenderScene::removeSpotLight,
                              &RenderScene::getSpotLights, "Try to remove invalid spot light.");
    checkLightList<PointLight>(*scene, &RenderScene::addPointLight, &RenderScene::removePointLight,
                               &RenderScene::getPointLights, "Try to remove invalid point light.");
    checkLightList<RangedDirectionalLight>(*scene, &RenderScene::addRangedDirLight,
                                           &RenderScene::removeRangedDirLight, &RenderScene::getRangedDirLights,
                                           "Try to remove invalid ranged directional light.");
    IntrusivePtr<PointLight> point(new PointLight());
    scene->addPointLight(point);
    scene->removePointLights();
    EXPECT_EQ(point->getScene(), nullptr);
    EXPECT_TRUE(scene->getPointLights().empty());

    // Cameras and directional lights: absent entries are ignored silently.
    IntrusivePtr<Camera> camera(new Camera(nullptr));
    IntrusivePtr<DirectionalLight> sun(new DirectionalLight());
    EXPECT_EQ(captured([&] {
                  scene->removeCamera(camera);
                  scene->removeDirectionalLight(sun);
              }),
              "");
    scene->addCamera(camera);
    EXPECT_TRUE(camera->enabled);
    EXPECT_EQ(camera->scene, scene.get());
    scene->removeCamera(camera);
    EXPECT_FALSE(camera->enabled);
    EXPECT_EQ(camera->scene, nullptr);

    IntrusivePtr<Model> model(new Model());
    IntrusivePtr<LODGroup> group(new LODGroup());
    EXPECT_NE(captured([&] { scene->removeModel(model); }).find("Try to remove invalid model."), std::string::npos);
    EXPECT_NE(captured([&] { scene->removeLODGroup(group); }).find("Try to remove invalid LODGroup."),
              std::string::npos);
    DrawBatch2D batch;
    EXPECT_NE(captured([&] { scene->removeBatch(&batch); }).find("Try to remove invalid DrawBatch2D."),
              std::string::npos);
    scene->addBatch(&batch);
    scene->addBatch(&batch);
    scene->removeBatch(&batch);
    EXPECT_EQ(scene->getBatches().size(), 1U);
    scene->removeBatches();
    EXPECT_TRUE(scene->getBatches().empty());
}

// Each kind of punctual light follows its node every frame, and all of them have done so before
// the first model is updated.
TEST(RenderScene, UpdateRunsLightsThenEnabledModelsInOrder) {
    IntrusivePtr<RenderScene> scene = newScene();
    Calls calls;
    IntrusivePtr<Node> lamp(new Node("lamp"));
    IntrusivePtr<SphereLight> sphere(new SphereLight());
    IntrusivePtr<SpotLight> spot(new SpotLight());
    IntrusivePtr<PointLight> point(new PointLight());
    IntrusivePtr<RangedDirectionalLight> ranged(new RangedDirectionalLight());
    for (Light *light : std::initializer_list<Light *>{sphere.get(), spot.get(), point.get(), ranged.get()}) {
        light->initialize();
        light->setNode(lamp);
    }
    // Added in reverse: the scene's order is by kind, not by insertion.
    scene->addRangedDirLight(ranged);
    scene->addPointLight(point);
    scene->addSpotLight(spot);
    scene->addSphereLight(sphere);
    const auto lightPositions = [&] {
        return std::vector<Vec3>{sphere->position, sphere->aabb.center, spot->position, spot->aabb->center,
                                 point->position, point->aabb.center, ranged->getPosition()};
    };
    IntrusivePtr<DirectionalLight> other(new DirectionalLight());
    other->setNode(new Node("other"));
    other->getNode()->setChangedFlags(2);
    scene->addDirectionalLight(other);
    const Vec3 before = other->direction;

    IntrusivePtr<RecordingModel> a(new RecordingModel(calls, "a"));
    IntrusivePtr<RecordingModel> off(new RecordingModel(calls, "off"));
    IntrusivePtr<RecordingModel> b(new RecordingModel(calls, "b"));
    for (Model *m : {a.get(), off.get(), b.get()}) {
        m->enabled = m != off.get();
        scene->addModel(m);
    }
    std::vector<Vec3> seenByFirstModel;
    a->onTransform = [&] { seenByFirstModel = lightPositions(); };
    const Vec3 frames[] = {Vec3(1.0F, 2.0F, 3.0F), Vec3(-4.0F, 0.5F, 6.0F)};
    for (const Vec3 &at : frames) {
        Node::resetChangedFlags(); // a new frame
        lamp->setPosition(at);
        scene->update(7);
        EXPECT_EQ(seenByFirstModel, std::vector<Vec3>(7, at));
    }
    EXPECT_EQ(spot->direction, Vec3(0.0F, 0.0F, -1.0F)); // refreshed from the node, not the initial diagonal
    EXPECT_EQ(calls, (Calls{"a.transform7", "a.ubos7", "b.transform7", "b.ubos7", "a.transform7", "a.ubos7",
                            "b.transform7", "b.ubos7"}));
    EXPECT_EQ(other->direction, before); // only the main light is the scene's to update

    // destroy leaves the directional lights, the ranged lights and the main light.
    scene->setMainLight(other);
    scene->destroy();
    EXPECT_TRUE(scene->getModels().empty());
    EXPECT_TRUE(scene->getSphereLights().empty());
    EXPECT_TRUE(scene->getSpotLights().empty());
    EXPECT_TRUE(scene->getPointLights().empty());
    EXPECT_EQ(scene->getRangedDirLights().size(), 1U);
    EXPECT_EQ(scene->getDirectionalLights().size(), 1U);
    EXPECT_EQ(scene->getMainLight(), other.get());
    EXPECT_EQ(a->scene, nullptr);
}

TEST(RenderScene, WhatOutlivesTheSceneNoLongerNamesIt) {
    IntrusivePtr<RenderScene> scene = newScene();
    IntrusivePtr<Model> model(new Model());
    IntrusivePtr<Camera> camera(new Camera(nullptr));
    IntrusivePtr<LODGroup> group(new LODGroup());
    IntrusivePtr<SphereLight> sphere(new SphereLight());
    scene->addModel(model);
    scene->addCamera(camera);
    scene->addLODGroup(group);
    scene->addSphereLight(sphere);
    scene = nullptr;
    EXPECT_EQ(model->scene, nullptr);
    EXPECT_EQ(camera->scene, nullptr);
    EXPECT_EQ(group->scene, nullptr);
    EXPECT_EQ(sphere->getScene(), nullptr);
    model->worldBoundsDirty = true;
    model->updateOctree(); // would call into the freed scene
}

TEST(RenderScene, UnsetMainLightFallsBackToTheLastDirectionalLight) {
    IntrusivePtr<RenderScene> scene = newScene();
    IntrusivePtr<DirectionalLight> main(new DirectionalLight());
    IntrusivePtr<DirectionalLight> a(new DirectionalLight());
    IntrusivePtr<DirectionalLight> b(new DirectionalLight());
    b->setNode(new Node("b"));
    b->getNode()->setChangedFlags(1);
    Node::resetChangedFlags(); // recorded under an older frame: the flags become exactly 2
    scene->setMainLight(main);
    scene->unsetMainLight(a); // not the main light
    EXPECT_EQ(scene->getMainLight(), main.get());
    scene->unsetMainLight(main);
    EXPECT_EQ(scene->getMainLight(), nullptr);

    scene->setMainLight(main);
    scene->addDirectionalLight(a);
    scene->addDirectionalLight(b);
    scene->unsetMainLight(main);
    EXPECT_EQ(scene->getMainLight(), b.get());
    EXPECT_EQ(b->getNode()->getChangedFlags(), 2U);
}

// ---- LOD ----

// Orthographic cameras: a camera's projection scale sets the group's screen usage for it
// (usage = scale x size / 2); levels show from usage 0.5, 0.25 and 0.1.
class LodScene : public testing::Test {
protected:
    void SetUp() override {
        scene = newScene();
        group = new LODGroup();
        group->node = new Node("group");
        for (float threshold : {0.5F, 0.25F, 0.1F}) {
            IntrusivePtr<LODData> lod(new LODData());
            lod->screenUsagePercentage = threshold;
            IntrusivePtr<Model> model(new Model());
            model->node = new Node("m");
            lod->addModel(model);
            levels.push_back(model);
            group->insertLOD(group->getLodCount(), lod);
        }
    }

    IntrusivePtr<Camera> newCamera(float scale) {
        IntrusivePtr<Camera> camera(new Camera(nullptr));
        camera->projectionType = CameraProjection::ORTHO;
        camera->matProj.m[5] = scale;
        camera->node = new Node("eye");
        return camera;
    }
    static void move(Camera &camera, float scale) {
        camera.matProj.m[5] = scale;
        camera.node->setChangedFlags(1);
    }
    void frame() {
        scene->update(0);
        Node::resetChangedFlags();
    }
    // One letter per level: 'v' visible, '-' culled.
    std::string seen(const Camera *camera) const {
        std::string out;
        for (const auto &model : levels) out += scene->isCulledByLod(camera, model) ? '-' : 'v';
        return out;
    }

    IntrusivePtr<RenderScene> scene;
    IntrusivePtr<LODGroup> group;
    std::vector<IntrusivePtr<Model>> levels;
};

TEST_F(LodScene, EachCameraSeesTheActiveModelsOfItsLevel) {
    IntrusivePtr<Camera> near = newCamera(2.0F);
    IntrusivePtr<Camera> far = newCamera(0.3F);
    IntrusivePtr<Model> plain(new Model());
    scene->addCamera(near);
    EXPECT_FALSE(scene->getLodStateCache()->isTracked(near)); // no group yet
    scene->addModel(plain);
    scene->addLODGroup(group);
    scene->addCamera(far);
    EXPECT_EQ(seen(near), "vvv"); // not captured before the frame
    frame();
    EXPECT_EQ(seen(near), "v--");
    EXPECT_EQ(seen(far), "--v");
    EXPECT_FALSE(scene->isCulledByLod(near, plain));

    move(*near, 0.6F);
    frame();
    EXPECT_EQ(seen(near), "-v-");
    EXPECT_EQ(seen(far), "--v");
    move(*far, 0.1F); // no level applies
    frame();
    EXPECT_EQ(seen(far), "---");
    EXPECT_EQ(seen(near), "-v-");

    // A camera missing a bit of the group's layer is not tracked: every LOD model is culled.
    IntrusivePtr<Camera> blind = newCamera(2.0F);
    blind->visibility = ~group->node->getLayer();
    scene->addCamera(blind);
    frame();
    EXPECT_FALSE(scene->getLodStateCache()->isTracked(blind));
    EXPECT_EQ(seen(blind), "---");
    EXPECT_FALSE(scene->isCulledByLod(blind, plain));

    // An inactive model is not marked; a disabled group keeps its marks.
    levels[0]->node->setActive(false);
    move(*near, 2.0F);
    frame();
    EXPECT_EQ(seen(near), "---");
    group->enabled = false;
    move(*near, 0.6F);
    frame();
    EXPECT_EQ(seen(near), "---");
}

TEST_F(LodScene, LocksShowTheLockedLevelsAndLiftingRestoresEachCamerasLevel) {
    IntrusivePtr<Camera> near = newCamera(2.0F);
    IntrusivePtr<Camera> mid = newCamera(0.6F);
    scene->addLODGroup(group);
    scene->addCamera(near);
    scene->addCamera(mid);
    frame();
    EXPECT_EQ(seen(near), "v--");
    EXPECT_EQ(seen(mid), "-v-");

    group->lockLODLevels({0, 2});
    frame();
    EXPECT_EQ(seen(near), "v-v");
    EXPECT_EQ(seen(mid), "v-v");

    group->lockLODLevels({});
    frame(); // nothing moves in this frame
    EXPECT_EQ(seen(near), "v--");
    EXPECT_EQ(seen(mid), "-v-");

    // A camera that moved while the lock held shows its new level once the lock is lifted.
    group->lockLODLevels({0});
    frame();
    move(*near, 0.3F);
    IntrusivePtr<Camera> late = newCamera(0.3F); // joins while the lock holds
    scene->addCamera(late);
    frame();
    EXPECT_EQ(seen(near), "v--");
    EXPECT_EQ(seen(late), "v--");
    group->lockLODLevels({});
    frame();
    EXPECT_EQ(seen(near), "--v");
    EXPECT_EQ(seen(mid), "-v-");

    // A locked level beyond the captured ones is skipped.
    group->lockLODLevels({7});
    frame();
    EXPECT_EQ(seen(near), "---");
}

// Each of these fails when the cache keeps what left the scene.
TEST_F(LodScene, RemovedCameraModelAndGroupLeaveEveryTable) {
    IntrusivePtr<Camera> camera = newCamera(2.0F);
    scene->addLODGroup(group);
    scene->addCamera(camera);
    frame();
    ASSERT_EQ(seen(camera), "v--");

    // A removed camera no longer sees what it saw.
    scene->removeCamera(camera);
    frame();
    EXPECT_EQ(seen(camera), "---");
    scene->addCamera(camera);
    frame();
    EXPECT_EQ(seen(camera), "v--");

    // A removed model is no LOD model any more, even when its old level changes afterwards.
    scene->addModel(levels[0]);
    scene->removeModel(levels[0]);
    move(*camera, 0.6F);
    frame();
    EXPECT_FALSE(scene->isCulledByLod(camera, levels[0]));
    EXPECT_EQ(seen(camera).substr(1), "v-");
}

TEST_F(LodScene, RemovingAGroupFreesTheModelsItCapturedNotItsCurrentLevels) {
    IntrusivePtr<Camera> camera = newCamera(2.0F);
    scene->addCamera(camera);
    scene->addLODGroup(group);
    frame();
    ASSERT_EQ(seen(camera), "v--");
    group->eraseLOD(2); // the group no longer lists the last model
    scene->removeLODGroup(group);
    frame();
    EXPECT_EQ(seen(camera), "vvv");
}

TEST_F(LodScene, AGroupRemovedBeforeItsFirstFrameIsNeverCaptured) {
    IntrusivePtr<Camera> camera = newCamera(2.0F);
    scene->addCamera(camera);
    scene->addLODGroup(group);
    scene->removeLODGroup(group);
    group = nullptr;
    frame();
    EXPECT_EQ(seen(camera), "vvv");
}

// ---- octree ----

class OctreeScene : public test::PipelineFixture {
protected:
    IntrusivePtr<Model> boxedModel() {
        IntrusivePtr<Model> model(new Model());
        model->worldBounds = new geometry::AABB(0, 0, 0, 1, 1, 1);
        return model;
    }
};

TEST_F(OctreeScene, ModelsEnterTheEnabledOctreeAndLeaveItEvenWhenDisabled) {
    data.octree.setEnabled(true);
    IntrusivePtr<RenderScene> scene = newScene();
    IntrusivePtr<Model> early = boxedModel();
    scene->addModel(early); // not activated yet: no octree
    EXPECT_EQ(data.octree.getModelCount(), 0U);
    scene->activate();
    EXPECT_EQ(scene->getOctree(), &data.octree);
    IntrusivePtr<Model> model = boxedModel();
    scene->addModel(model);
    EXPECT_EQ(data.octree.getModelCount(), 1U);

    data.octree.setEnabled(false);
    scene->removeModel(model);
    EXPECT_EQ(data.octree.getModelCount(), 0U);
    EXPECT_EQ(model->octreeNode, nullptr);
}

TEST_F(OctreeScene, TheSceneForgetsAnOctreeWhoseOwnerWent) {
    IntrusivePtr<RenderScene> scene = newScene();
    auto owned = std::make_unique<test::SteeredSceneData>();
    owned->octree.setEnabled(true);
    pipeline->pipelineSceneData = owned.get();
    scene->activate();
    IntrusivePtr<Model> model = boxedModel();
    scene->addModel(model);
    ASSERT_EQ(scene->getOctree(), &owned->octree);
    pipeline->pipelineSceneData = &data;
    owned.reset();
    EXPECT_EQ(scene->getOctree(), nullptr);
    scene->removeModel(model); // would write into the freed octree
    model->worldBoundsDirty = true;
    scene->addModel(model);
    model->updateOctree();
    EXPECT_EQ(scene->getModels().size(), 1U);
}

TEST(RenderSceneServices, TheRootCreatesRenderScenesThroughTheInstalledFactory) {
    auto saved = services::renderServices();
    installSceneServices();
    IntrusivePtr<services::RenderScene> made(services::renderServices().newRenderScene());
    services::renderServices() = saved;
    auto *scene = dynamic_cast<RenderScene *>(made.get());
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(scene->initialize({"x"}));
    EXPECT_NE(scene->getLodStateCache(), nullptr);
}

} // namespace
} // namespace ox::scene

namespace ox::scene {
namespace {

// Random adds, removals, moves, locks and unlocks; after every frame each camera's view of each
// LOD model is checked against visibility recomputed from scratch.
class LodOracleRun {
public:
    explicit LodOracleRun(uint32_t seed) : _random(seed) {
        _scene = newScene();
        for (int g = 0; g < 4; ++g) {
            IntrusivePtr<LODGroup> group(new LODGroup());
            group->node = new Node("group");
            const int levelCount = 1 + static_cast<int>(_random() % 3);
            for (int l = 0; l < levelCount; ++l) {
                IntrusivePtr<LODData> lod(new LODData());
                lod->screenUsagePercentage = 0.5F / static_cast<float>(1 << l);
                for (int m = 0; m < 2; ++m) {
                    IntrusivePtr<Model> model(new Model());
                    model->node = new Node("m");
                    lod->addModel(model);
                    _models.push_back({model, group, l});
                }
                group->insertLOD(group->getLodCount(), lod);
            }
            _groups.push_back({group, false});
        }
        for (int c = 0; c < 3; ++c) {
            IntrusivePtr<Camera> camera(new Camera(nullptr));
            camera->projectionType = CameraProjection::ORTHO;
            camera->node = new Node("eye");
            _cameras.push_back({camera, false, false});
        }
    }

    void run(int frames) {
        for (int f = 0; f < frames; ++f) {
            const int ops = static_cast<int>(_random() % 4);
            for (int i = 0; i < ops; ++i) step();
            // The frame captures the groups added since the last one, with all their models.
            for (auto &g : _groups) {
                for (auto &m : _models) m.released = m.released && !(g.pending && g.inScene && m.group == g.group);
                g.pending = false;
            }
            _scene->update(0);
            Node::resetChangedFlags();
            check(f);
            if (testing::Test::HasFailure()) return;
        }
    }

private:
    struct GroupEntry {
        IntrusivePtr<LODGroup> group;
        bool inScene;
        bool pending{false};
    };
    struct CameraEntry {
        IntrusivePtr<Camera> camera;
        bool inScene;
        bool tracked;
    };
    struct ModelEntry {
        IntrusivePtr<Model> model;
        IntrusivePtr<LODGroup> group;
        int level;
        bool inScene{false};
        bool released{false}; // removed from the scene after its group's capture
    };

    template <typename T>
    T &pick(std::vector<T> &list) { return list[_random() % list.size()]; }
    float scale() { return 0.05F + static_cast<float>(_random() % 100) / 40.0F; }
    bool anyGroupInScene() const {
        return std::any_of(_groups.begin(), _groups.end(), [](const auto &g) { return g.inScene; });
    }

    void step() {
        switch (_random() % 8) {
            case 0: { // add or remove a camera
                CameraEntry &c = pick(_cameras);
                if (c.inScene) {
                    _scene->removeCamera(c.camera);
                    c.tracked = false;
                } else {
                    _scene->addCamera(c.camera);
                    c.tracked = c.tracked || anyGroupInScene();
                }
                c.inScene = !c.inScene;
                break;
            }
            case 1: { // add or remove a group
                GroupEntry &g = pick(_groups);
                if (g.inScene) {
                    _scene->removeLODGroup(g.group);
                } else {
                    _scene->addLODGroup(g.group);
                    g.pending = true;
                    for (auto &c : _cameras) c.tracked = c.tracked || c.inScene;
                }
                g.inScene = !g.inScene;
                break;
            }
            case 2:
            case 3: { // move a camera
                CameraEntry &c = pick(_cameras);
                c.camera->matProj.m[5] = scale();
                c.camera->node->setChangedFlags(1);
                break;
            }
            case 4: { // move a group
                GroupEntry &g = pick(_groups);
                g.group->objectSize = scale();
                g.group->node->setChangedFlags(1);
                break;
            }
            case 5: { // lock or unlock
                GroupEntry &g = pick(_groups);
                std::vector<int32_t> levels;
                if (_random() % 2 == 0) {
                    for (int l = 0; l < 3; ++l) {
                        if (_random() % 2 == 0) levels.push_back(l);
                    }
                }
                g.group->lockLODLevels(levels);
                break;
            }
            default: { // add a model to the scene or remove it
                ModelEntry &m = pick(_models);
                if (m.inScene) {
                    _scene->removeModel(m.model);
                    m.released = true;
                } else {
                    _scene->addModel(m.model);
                }
                m.inScene = !m.inScene;
                break;
            }
        }
    }

    bool expectedCulled(const CameraEntry &c, const ModelEntry &m) const {
        auto g = std::find_if(_groups.begin(), _groups.end(), [&](const auto &e) { return e.group == m.group; });
        if (!g->inScene || m.released) return false;
        if (!c.tracked) return true;
        const auto &locked = m.group->getLockedLODLevels();
        if (!locked.empty()) return std::find(locked.begin(), locked.end(), m.level) == locked.end();
        return m.group->getVisibleLODLevel(c.camera) != m.level;
    }

    void check(int frame) {
        for (const auto &c : _cameras) {
            for (size_t i = 0; i < _models.size(); ++i) {
                const ModelEntry &m = _models[i];
                ASSERT_EQ(_scene->isCulledByLod(c.camera, m.model), expectedCulled(c, m))
                    << "frame " << frame << " model " << i << " level " << m.level;
            }
        }
    }

    std::mt19937 _random;
    IntrusivePtr<RenderScene> _scene;
    std::vector<GroupEntry> _groups;
    std::vector<CameraEntry> _cameras;
    std::vector<ModelEntry> _models;
};

TEST(LodOracle, SeededRunsAgreeWithVisibilityRecomputedEachFrame) {
    for (uint32_t seed : {1U, 2U, 3U, 42U, 1234U}) {
        SCOPED_TRACE(seed);
        LodOracleRun(seed).run(400);
    }
}

} // namespace
} // namespace ox::scene

namespace ox::scene {
namespace {

// The light probes reach the models through the scene's render scene.
TEST_F(OctreeScene, LightProbeWalksReachEveryModelOfTheRenderScene) {
    se::ScriptEngine engine; // SH arrays are shared with script; outlives everything below
    engine.start();
    ASSERT_TRUE(engine.isValid());
    services::renderServices().newRenderScene = [] { return new RenderScene(); }; // the fixture restores it
    IntrusivePtr<Scene> scene(new Scene("probed"));
    auto *renderScene = dynamic_cast<RenderScene *>(scene->getRenderScene());
    ASSERT_NE(renderScene, nullptr);
    std::vector<IntrusivePtr<Model>> models;
    for (int i = 0; i < 2; ++i) {
        models.emplace_back(new Model());
        models.back()->tetrahedronIndex = 3 + i;
        models.back()->localSHData = Float32Array(new ArrayBuffer(16), 0, 16);
        models.back()->localSHData.data()[1] = 0.5F;
        renderScene->addModel(models.back());
    }
    IntrusivePtr<gi::LightProbeInfo> info(new gi::LightProbeInfo());
    gi::LightProbes resource;
    info->activate(scene, &resource);
    IntrusivePtr<Node> holder(new Node("probes"));
    info->addNode(holder);
    info->syncData(holder, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}});
    info->update(false); // the cells stay: so do the models' indices
    EXPECT_EQ(models[1]->tetrahedronIndex, 4);
    info->update();
    for (const auto &model : models) EXPECT_EQ(model->tetrahedronIndex, -1);

    info->clearSHCoefficients();
    for (const auto &model : models) EXPECT_EQ(model->localSHData.data()[1], 0.0F);
    models[0]->tetrahedronIndex = 2;
    info->syncData(holder, {});
    info->update(false); // too few probes: the data empties and the indices go
    EXPECT_EQ(models[0]->tetrahedronIndex, -1);
}

} // namespace
} // namespace ox::scene
