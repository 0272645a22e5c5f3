#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "base/Log.h"
#include "core/Root.h"
#include "core/geometry/AABB.h"
#include "core/geometry/Frustum.h"
#include "math/Mat4.h"
#include "math/Quaternion.h"
#include "renderer/pipeline/classic/CSMLayers.h"
#include "renderer/pipeline/classic/PipelineSceneData.h"
#include "renderer/pipeline/classic/RenderPipeline.h"
#include "renderer/pipeline/classic/SceneCulling.h"
#include "gfx/support/RecordingDevice.h"
#include "gfx/support/TestPipelineRuntime.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Model.h"
#include "scene/Octree.h"
#include "scene/RenderScene.h"
#include "scene/Shadows.h"

// One camera's scene culling over 10k models, half of them in view, no LOD groups, no casters.
// Ours: sceneCulling on the brute-force path (and, reported beside it, on the octree path).
// Baseline: a plain loop doing the same per-model work (enabled, layer or flags against the
// camera's mask, world box against the frustum, depth along the forward axis) into a list.
// Both run in turn inside each iteration; "ratio" is ours over the loop.
//
// Shadow culling over 10k and 50k such models, all casting, a main light with four cascades.
// Ours: sceneCulling (with the cascade update) and the cascades' caster culling as the shadow
// flow asks for it, level by level. Baseline: the plain loop above plus, per caster, the box
// against each layer's frustum into that layer's list. Both read every model from memory once past
// the caches' size, so a ratio that stays level from 10k to 50k shows culling as linear as the loop.

namespace {

using ox::IntrusivePtr;
using ox::Vec3;
using ox::pipeline::RenderObject;
using ox::scene::Camera;
using ox::scene::Model;

constexpr size_t MODEL_COUNT = 10000;

using Clock = std::chrono::steady_clock;
double nanosBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::nano>(b - a).count();
}

class BenchPipeline final : public ox::pipeline::RenderPipeline {
public:
    BenchPipeline() { _pipelineSceneData = new ox::pipeline::PipelineSceneData(); }
};

struct CullingScene {
    explicit CullingScene(size_t modelCount = MODEL_COUNT) {
        // The root starts without windows or a 2D batcher here and says so; the figures matter.
        ox::Log::slogLevel = static_cast<int32_t>(ox::LogLevel::FATAL);
        device.initialize(ox::gfx::DeviceInfo{});
        pipeline = new BenchPipeline();
        auto &services = ox::services::renderServices();
        services.createRenderGraphPipeline = [this] {
            runtime = new ox::test::TestPipelineRuntime();
            runtime->device = &device;
            runtime->sceneData = pipeline->getPipelineSceneData();
            return runtime;
        };
        root = std::make_unique<ox::Root>(&device);
        root->initialize(nullptr);
        root->setRenderPipeline(nullptr);

        scene = new ox::scene::RenderScene();
        scene->initialize({"bench"});
        scene->activate(); // takes the scene data's octree, disabled for now
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> across(-40.0F, 40.0F);
        std::uniform_real_distribution<float> along(-90.0F, -20.0F);
        for (size_t i = 0; i < modelCount; ++i) {
            // Even models in front of the camera, odd ones behind it.
            const float z = i % 2 == 0 ? along(rng) : -along(rng);
            IntrusivePtr<Model> model(new Model());
            model->enabled = true;
            model->visFlags = 1;
            model->node = new ox::Node("m");
            model->node->setPosition({across(rng), across(rng) * 0.5F, z});
            model->transform = model->node;
            const Vec3 &p = model->node->getWorldPosition();
            model->worldBounds = new ox::geometry::AABB(p.x, p.y, p.z, 0.5F, 0.5F, 0.5F);
            scene->addModel(model);
            models.push_back(model);
        }
        camera = new Camera(&device);
        camera->scene = scene;
        camera->visibility = 1;
        camera->position = Vec3(0.0F, 0.0F, 0.0F);
        camera->forward = Vec3(0.0F, 0.0F, -1.0F);
        ox::Mat4 transform;
        ox::Mat4::fromRT(ox::Quaternion(), camera->position, &transform);
        ox::geometry::Frustum::createPerspective(camera->frustum, 1.5707964F, 1.0F, 1.0F, 100.0F, transform);
    }
    ~CullingScene() {
        scene->destroy();
        root.reset();
        pipeline->destroy();
        ox::OXObject::deferredDestroy();
        device.destroy();
    }
    // Every model casts; the main light draws four cascades over 60 units of view.
    void enableShadows() {
        for (const auto &model : models) model->castShadow = true;
        ox::pipeline::PipelineSceneData *data = pipeline->getPipelineSceneData();
        data->setCSMSupported(true);
        data->getShadows()->enabled = true;
        data->getShadows()->type = ox::scene::ShadowType::SHADOW_MAP;
        data->getShadows()->size.set(2048, 2048);
        lightNode = new ox::Node("sun");
        lightNode->setRotationFromEuler(-50, 20, 0);
        light = new ox::scene::DirectionalLight();
        light->node = lightNode;
        light->shadowEnabled = true;
        light->csmLevel = 4;
        light->shadowDistance = 60.0F;
        scene->setMainLight(light);
        cameraNode = new ox::Node("eye");
        camera->node = cameraNode;
        camera->fov = 1.5707964F;
        camera->aspect = 1.0F;
    }
    void enableOctree() {
        ox::scene::OctreeInfo info;
        info.enabled = true;
        info.minPos = {-200, -200, -200};
        info.maxPos = {200, 200, 200};
        ox::scene::Octree *octree = pipeline->getPipelineSceneData()->getOctree();
        octree->initialize(info);
        for (const auto &model : models) octree->insert(model);
    }

    ox::gfx::test::RecordingDevice device;
    IntrusivePtr<BenchPipeline> pipeline;
    ox::test::TestPipelineRuntime *runtime{nullptr};
    std::unique_ptr<ox::Root> root;
    IntrusivePtr<ox::scene::RenderScene> scene;
    std::vector<IntrusivePtr<Model>> models;
    IntrusivePtr<Camera> camera;
    IntrusivePtr<ox::Node> lightNode;
    IntrusivePtr<ox::scene::DirectionalLight> light;
    IntrusivePtr<ox::Node> cameraNode;
};

// The baseline: the per-model tests and the depth, nothing else.
void cullByHand(const CullingScene &s, std::vector<RenderObject> &out) {
    const Camera &camera = *s.camera;
    const uint32_t visibility = camera.visibility;
    const ox::geometry::Frustum &frustum = *camera.frustum;
    out.clear();
    for (const auto &model : s.models) {
        if (!model->enabled) continue;
        const uint32_t layer = model->node->getLayer();
        if ((layer & visibility) != layer && (model->visFlags & visibility) == 0) continue;
        const ox::geometry::AABB *bounds = model->worldBounds;
        if (!bounds->aabbFrustum(frustum)) continue;
        out.push_back({(bounds->center - camera.position).dot(camera.forward), model});
    }
}

void runCulling(benchmark::State &state, bool octree) {
    CullingScene s;
    if (octree) s.enableOctree();
    std::vector<RenderObject> byHand;
    byHand.reserve(MODEL_COUNT);
    const auto &found = s.pipeline->getPipelineSceneData()->getRenderObjects();
    double nanos[2] = {0, 0};
    for (auto _ : state) {
        const auto begin = Clock::now();
        ox::pipeline::sceneCulling(s.pipeline, s.camera);
        benchmark::DoNotOptimize(found.data());
        const auto mid = Clock::now();
        cullByHand(s, byHand);
        benchmark::DoNotOptimize(byHand.data());
        const auto end = Clock::now();
        nanos[0] += nanosBetween(begin, mid);
        nanos[1] += nanosBetween(mid, end);
    }
    if (found.size() != byHand.size()) state.SkipWithError("culling and the loop disagree");
    const double perModel = static_cast<double>(state.iterations()) * MODEL_COUNT;
    state.counters["culling_ns_per_model"] = nanos[0] / perModel;
    state.counters["loop_ns_per_model"] = nanos[1] / perModel;
    state.counters["in_view"] = static_cast<double>(byHand.size()) / MODEL_COUNT;
    state.counters["ratio"] = nanos[0] / nanos[1];
}

using LayerLists = std::array<std::vector<RenderObject>, ox::pipeline::CSMLayers::LEVEL_COUNT>;

// The baseline's shadow half: each caster's box against every layer's frustum.
void castByHand(const CullingScene &s, LayerLists &out) {
    const Camera &camera = *s.camera;
    const ox::pipeline::CSMLayers &layers = *s.pipeline->getPipelineSceneData()->getCSMLayers();
    for (auto &list : out) list.clear();
    for (const auto &model : s.models) {
        if (!model->enabled || !model->castShadow) continue;
        const ox::geometry::AABB *bounds = model->worldBounds;
        for (uint32_t level = 0; level < out.size(); ++level) {
            if (!bounds->aabbFrustum(layers.getLayer(level)->getValidFrustum())) continue;
            out[level].push_back({(bounds->center - camera.position).dot(camera.forward), model});
        }
    }
}

void BM_ShadowCulling_vsLoop(benchmark::State &state) {
    const auto modelCount = static_cast<size_t>(state.range(0));
    CullingScene s(modelCount);
    s.enableShadows();
    ox::pipeline::CSMLayers &layers = *s.pipeline->getPipelineSceneData()->getCSMLayers();
    std::vector<RenderObject> byHand;
    byHand.reserve(modelCount);
    LayerLists layerLists;
    double nanos[2] = {0, 0};
    size_t ours = 0;
    size_t theirs = 0;
    for (auto _ : state) {
        const auto begin = Clock::now();
        ox::pipeline::sceneCulling(s.pipeline, s.camera);
        // As the shadow flow asks for the cascades: in level order, the first culling them all.
        for (uint32_t level = 0; level < ox::pipeline::CSMLayers::LEVEL_COUNT; ++level) {
            ox::pipeline::cascadeShadowCulling(s.pipeline, s.camera, level);
            benchmark::DoNotOptimize(layers.getLayer(level)->getShadowObjects().data());
        }
        const auto mid = Clock::now();
        cullByHand(s, byHand);
        castByHand(s, layerLists);
        benchmark::DoNotOptimize(byHand.data());
        benchmark::DoNotOptimize(layerLists[3].data());
        const auto end = Clock::now();
        nanos[0] += nanosBetween(begin, mid);
        nanos[1] += nanosBetween(mid, end);
        ours = 0;
        theirs = 0;
        for (uint32_t level = 0; level < layerLists.size(); ++level) {
            ours += layers.getLayer(level)->getShadowObjects().size();
            theirs += layerLists[level].size();
        }
    }
    // Casters wholly inside a nearer cascade are left out of the farther ones.
    if (ours == 0 || ours > theirs) state.SkipWithError("shadow culling found casters the loop did not");
    const double perModel = static_cast<double>(state.iterations()) * static_cast<double>(modelCount);
    state.counters["culling_ns_per_model"] = nanos[0] / perModel;
    state.counters["loop_ns_per_model"] = nanos[1] / perModel;
    state.counters["layer_entries"] = static_cast<double>(ours);
    state.counters["ratio"] = nanos[0] / nanos[1];
}

void BM_SceneCullingBruteForce_vsLoop(benchmark::State &state) { runCulling(state, false); }
void BM_SceneCullingOctree_vsLoop(benchmark::State &state) { runCulling(state, true); }
BENCHMARK(BM_SceneCullingBruteForce_vsLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SceneCullingOctree_vsLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShadowCulling_vsLoop)->ArgName("models")->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

} // namespace
