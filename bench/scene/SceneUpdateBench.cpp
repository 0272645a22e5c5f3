#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "base/Log.h"
#include "core/geometry/AABB.h"
#include "math/Mat4.h"
#include "gfx/support/RecordingDevice.h"
#include "BenchSceneParts.h"
#include "core/assets/EffectAsset.h"
#include "core/assets/RenderingSubMesh.h"
#include "scene/LodStateCache.h"
#include "scene/Material.h"
#include "scene/SubModel.h"
#include "scene/PunctualLights.h"
#include "scene/SceneFixture.h"

// A frame of a busy scene: RenderScene::update over 10k models of which 1% moved, 100 still lights
// and 500 three-level LOD groups seen by 4 cameras, on the recording device. Each model has one
// sub-model built from a material of the scene tests' stand-in effect, drawn without instancing
// (the device reports none), so each has its local block. Baseline: a plain loop
// doing the least such a frame needs (the moved models' world matrices, world boxes and 224-byte
// local blocks uploaded, one changed-flags test per group and camera), timed in the same iteration.
// A still frame (nothing moved) is timed too and reported per group and camera, whole and for the
// LOD state update alone. The recording device's call log is cleared outside the timed spans.

namespace {

using ox::IntrusivePtr;
using ox::Mat4;
using ox::Node;
using ox::Vec3;
using ox::scene::Camera;
using ox::scene::LODGroup;
using ox::scene::Model;
using ox::scene::RenderScene;
using ox::scene::bench::addOrthoCamera;
using ox::scene::bench::addThreeLevelGroup;

constexpr size_t MODEL_COUNT = 10000;
constexpr size_t MOVED_PER_FRAME = MODEL_COUNT / 100;
constexpr size_t LIGHT_COUNT = 100;
constexpr size_t GROUP_COUNT = 500;
constexpr size_t CAMERA_COUNT = 4;

using Clock = std::chrono::steady_clock;
double nanosBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::nano>(b - a).count();
}

struct BusyScene {
    BusyScene() {
        engine.start();
        // Sub-models drawn without instancing log that they have no instanced attributes, once per model.
        const int32_t logLevel = ox::Log::slogLevel;
        ox::Log::slogLevel = static_cast<int32_t>(ox::LogLevel::FATAL);
        device.initialize(ox::gfx::DeviceInfo{});
        rig.start(&device, &sceneData);
        effect = ox::scene::test::standinEffect();
        material = ox::scene::test::standinMaterial(effect);
        ox::gfx::Attribute position;
        position.name = "a_position";
        position.format = ox::gfx::Format::RGB32F;
        subMesh = new ox::RenderingSubMesh({}, {position}, ox::gfx::PrimitiveMode::TRIANGLE_LIST);
        scene = new RenderScene();
        scene->initialize({"bench"});
        models.reserve(MODEL_COUNT);
        for (size_t i = 0; i < MODEL_COUNT; ++i) {
            IntrusivePtr<Model> model(new Model());
            model->device = &device;
            model->initialize();
            IntrusivePtr<Node> node(new Node("m"));
            node->setPosition({static_cast<float>(i % 100), 0.0F, static_cast<float>(i / 100)});
            model->setTransform(node);
            model->setNode(node);
            model->createBoundingShape(Vec3{-0.5F, -0.5F, -0.5F}, Vec3{0.5F, 0.5F, 0.5F});
            model->initSubModel(0, subMesh, material);
            if (model->getSubModels().empty() || !model->getSubModels()[0]->getPass(0)) problem = "a sub-model was not built";
            scene->addModel(model);
            models.push_back(model);
        }
        // The LOD levels show models of the scene: the first 1500 models, one per level.
        for (size_t g = 0; g < GROUP_COUNT; ++g) {
            const size_t first = g * 3;
            groups.push_back(addThreeLevelGroup(*scene, {models[first].get(), models[first + 1].get(),
                                                         models[first + 2].get()}));
        }
        for (size_t i = 0; i < LIGHT_COUNT; ++i) {
            IntrusivePtr<ox::scene::Light> light;
            switch (i % 3) {
                case 0: light = new ox::scene::SphereLight(); break;
                case 1: light = new ox::scene::SpotLight(); break;
                default: light = new ox::scene::PointLight(); break;
            }
            light->initialize();
            light->setNode(new Node("light"));
            light->getNode()->setPosition({static_cast<float>(i), 3.0F, 0.0F});
            switch (i % 3) {
                case 0: scene->addSphereLight(static_cast<ox::scene::SphereLight *>(light.get())); break;
                case 1: scene->addSpotLight(static_cast<ox::scene::SpotLight *>(light.get())); break;
                default: scene->addPointLight(static_cast<ox::scene::PointLight *>(light.get())); break;
            }
        }
        for (size_t c = 0; c < CAMERA_COUNT; ++c) {
            cameras.push_back(addOrthoCamera(*scene, c));
        }
        scene->update(0); // first frame: every model's block, the groups captured
        endFrame();
        ox::Log::slogLevel = logLevel;
    }
    ~BusyScene() {
        scene->destroy();
        scene = nullptr;
        models.clear();
        groups.clear();
        cameras.clear();
        material = nullptr;
        subMesh = nullptr;
        effect = nullptr;
        rig.stop();
        device.destroy();
        engine.cleanup();
    }
    BusyScene(const BusyScene &) = delete;
    BusyScene &operator=(const BusyScene &) = delete;

    // Moves the next 1% of the models, a different slice each frame.
    void moveSlice(float step) {
        for (size_t i = 0; i < MOVED_PER_FRAME; ++i) {
            Model &model = *models[(cursor + i) % MODEL_COUNT];
            Vec3 p = model.transform->getPosition();
            p.y += step;
            model.transform->setPosition(p);
        }
    }
    void nextSlice() { cursor = (cursor + MOVED_PER_FRAME) % MODEL_COUNT; }
    void endFrame() {
        Node::resetChangedFlags();
        device.log().clear();
    }

    // The least a frame does by hand: the moved models' matrices, boxes and local blocks, then one
    // changed-flags test per group and camera.
    size_t plainFrame() {
        std::array<uint8_t, Model::LOCAL_BLOCK_SIZE> block{};
        for (size_t i = 0; i < MOVED_PER_FRAME; ++i) {
            Model &model = *models[(cursor + i) % MODEL_COUNT];
            model.transform->updateWorldTransform();
            const Mat4 &world = model.transform->getWorldMatrix();
            model.modelBounds->transform(world, model.worldBounds);
            Mat4 worldIT;
            Mat4::inverseTranspose(world, &worldIT);
            std::memcpy(block.data(), world.m, sizeof(world.m));
            std::memcpy(block.data() + sizeof(world.m), worldIT.m, sizeof(worldIT.m));
            model.localBuffer->write(block.data(), 0, Model::LOCAL_BLOCK_SIZE);
            model.localBuffer->update();
        }
        return flagTests();
    }
    size_t flagTests() const {
        size_t changed = 0;
        for (const auto &group : groups) {
            for (const auto &camera : cameras) {
                changed += (group->node->getChangedFlags() | camera->node->getChangedFlags()) != 0 ? 1 : 0;
            }
        }
        return changed;
    }

    se::ScriptEngine engine;
    ox::gfx::test::RecordingDevice device;
    ox::scene::test::SceneDataDouble sceneData;
    ox::scene::test::SceneRig rig;
    IntrusivePtr<ox::EffectAsset> effect;
    IntrusivePtr<ox::Material> material;
    IntrusivePtr<ox::RenderingSubMesh> subMesh;
    std::string problem; // why the scene is not the one measured
    IntrusivePtr<RenderScene> scene;
    std::vector<IntrusivePtr<Model>> models;
    std::vector<IntrusivePtr<LODGroup>> groups;
    std::vector<IntrusivePtr<Camera>> cameras;
    size_t cursor{0};
};

void BM_SceneUpdate_vsPlainLoop(benchmark::State &state) {
    BusyScene s;
    if (!s.problem.empty()) {
        state.SkipWithError(s.problem.c_str());
        return;
    }
    // busy update, plain loop; still frame: update, LOD state update alone, flag tests
    std::array<double, 5> nanos{};
    size_t changed = 0;
    uint32_t stamp = 1;
    float step = 0.01F;
    // Both sides must upload exactly the moved models' blocks, or the ratio compares other work.
    for (const bool plain : {false, true}) {
        s.moveSlice(0.01F);
        if (plain) {
            s.plainFrame();
        } else {
            s.scene->update(stamp++);
        }
        const size_t uploads = s.device.log().count("Buffer.update");
        s.endFrame();
        s.moveSlice(-0.01F);
        s.scene->update(stamp++);
        s.endFrame();
        if (uploads != MOVED_PER_FRAME) {
            state.SkipWithError(plain ? "plain loop uploads other blocks" : "update uploads other blocks");
            return;
        }
    }
    for (auto _ : state) {
        s.moveSlice(step);
        auto t0 = Clock::now();
        s.scene->update(stamp++);
        auto t1 = Clock::now();
        nanos[0] += nanosBetween(t0, t1);
        s.endFrame();

        s.moveSlice(step);
        t0 = Clock::now();
        changed += s.plainFrame();
        t1 = Clock::now();
        nanos[1] += nanosBetween(t0, t1);
        s.endFrame();

        t0 = Clock::now();
        s.scene->update(stamp++);
        t1 = Clock::now();
        s.scene->getLodStateCache()->updateLodState();
        const auto t2 = Clock::now();
        changed += s.flagTests();
        const auto t3 = Clock::now();
        nanos[2] += nanosBetween(t0, t1);
        nanos[3] += nanosBetween(t1, t2);
        nanos[4] += nanosBetween(t2, t3);
        s.endFrame();
        s.nextSlice();
        step = -step;
        benchmark::DoNotOptimize(changed);
    }
    const auto iterations = static_cast<double>(state.iterations());
    const auto pairs = static_cast<double>(GROUP_COUNT * CAMERA_COUNT);
    state.counters["update_us"] = nanos[0] / iterations / 1000.0;
    state.counters["plain_us"] = nanos[1] / iterations / 1000.0;
    state.counters["ratio"] = nanos[0] / nanos[1];
    state.counters["still_update_ns_per_group_camera"] = nanos[2] / iterations / pairs;
    state.counters["still_lod_ns_per_group_camera"] = nanos[3] / iterations / pairs;
    state.counters["still_flag_test_ns_per_group_camera"] = nanos[4] / iterations / pairs;
}
BENCHMARK(BM_SceneUpdate_vsPlainLoop)->Unit(benchmark::kMicrosecond);

} // namespace
