#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "core/geometry/Frustum.h"
#include "scene/Camera.h"
#include "scene/Model.h"
#include "scene/Octree.h"

// The platform library names the program's entry; a benchmark never runs it.
int gameMain(int /*argc*/, const char ** /*argv*/) { return 0; }

namespace {

using ox::IntrusivePtr;
using ox::Mat4;
using ox::Quaternion;
using ox::Vec3;
using ox::geometry::Frustum;
using ox::scene::Camera;
using ox::scene::Model;
using ox::scene::Octree;

// Seeded models with small boxes spread through the default world bounds.
struct Scene {
    std::unique_ptr<Octree> tree = std::make_unique<Octree>();
    std::vector<IntrusivePtr<Model>> models;
    Camera camera{nullptr};
    Frustum frustum;

    explicit Scene(size_t count) {
        ox::scene::OctreeInfo info;
        tree->initialize(info);
        std::mt19937 rng(static_cast<uint32_t>(count));
        std::uniform_real_distribution<float> pos(-1000.0F, 1000.0F);
        std::uniform_real_distribution<float> half(0.5F, 4.0F);
        for (size_t i = 0; i < count; ++i) {
            IntrusivePtr<Model> model(new Model());
            model->enabled = true;
            model->visFlags = 1;
            const float h = half(rng);
            model->worldBounds = new ox::geometry::AABB(pos(rng), pos(rng), pos(rng), h, h, h);
            tree->insert(model);
            models.push_back(model);
        }
        camera.visibility = 1;
        // From outside one face looking in: a 50 degree cone over 1200 units covers about a tenth.
        Mat4 transform;
        Quaternion rotation;
        Quaternion::fromEuler(0.0F, -90.0F, 0.0F, &rotation);
        Mat4::fromRT(rotation, {-1100.0F, 0.0F, 0.0F}, &transform);
        Frustum::createPerspective(&frustum, 0.87F, 1.0F, 1.0F, 1300.0F, transform);
    }
};

// The same per-model test as the tree's, applied to every model.
void testEveryModel(const Scene &scene, std::vector<Model *> &out) {
    const uint32_t visibility = scene.camera.visibility;
    for (const auto &model : scene.models) {
        if (!model->enabled) continue;
        const bool layer = model->node && (model->node->getLayer() & ~visibility) == 0;
        if (!layer && (model->visFlags & visibility) == 0) continue;
        if (!model->worldBounds) continue;
        if (model->worldBounds->aabbFrustum(scene.frustum)) out.push_back(model);
    }
}

// Ours: Octree::queryVisibility; baseline: the loop over every model. Both run in turn inside
// each iteration; the ratio is ours over the loop.
void BM_OctreeQuery_vsEveryModel(benchmark::State &state) {
    Scene scene(static_cast<size_t>(state.range(0)));
    std::vector<Model *> results;
    std::vector<Model *> all;
    double nanos[3] = {0, 0, 0};
    for (auto _ : state) {
        results.clear();
        all.clear();
        const auto begin = std::chrono::steady_clock::now();
        scene.tree->queryVisibility(&scene.camera, scene.frustum, false, results);
        benchmark::DoNotOptimize(results.data());
        const auto mid = std::chrono::steady_clock::now();
        testEveryModel(scene, all);
        benchmark::DoNotOptimize(all.data());
        const auto end = std::chrono::steady_clock::now();
        {
            std::vector<Model *> seq;
            const auto b = std::chrono::steady_clock::now();
            scene.tree->getRoot()->queryVisibilitySequentially(1, scene.frustum, false, seq);
            nanos[2] += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - b).count();
        }
        nanos[0] += std::chrono::duration<double, std::nano>(mid - begin).count();
        nanos[1] += std::chrono::duration<double, std::nano>(end - mid).count();
    }
    if (results.size() != all.size()) state.SkipWithError("the tree and the loop disagree");
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["octree_us"] = nanos[0] / iterations / 1000.0;
    state.counters["every_model_us"] = nanos[1] / iterations / 1000.0;
    state.counters["visible"] = static_cast<double>(results.size()) / static_cast<double>(scene.models.size());
    state.counters["ratio"] = nanos[0] / nanos[1];
    state.counters["seq_us"] = nanos[2] / iterations / 1000.0;
}
BENCHMARK(BM_OctreeQuery_vsEveryModel)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

// Ours: 1% of the models move a little each frame and are updated in place; baseline: the tree
// rebuilt from all models. The ratio is ours over the rebuild.
void BM_OctreeUpdate_onePercentVsRebuild(benchmark::State &state) {
    Scene scene(static_cast<size_t>(state.range(0)));
    const size_t movers = scene.models.size() / 100;
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> step(-20.0F, 20.0F);
    double nanos[2] = {0, 0};
    size_t frame = 0;
    for (auto _ : state) {
        ++frame;
        const auto begin = std::chrono::steady_clock::now();
        for (size_t i = 0; i < movers; ++i) {
            Model *model = scene.models[(i * 97 + frame * 13) % scene.models.size()];
            Vec3 &c = model->worldBounds->center;
            c.set(std::clamp(c.x + step(rng), -1000.0F, 1000.0F), std::clamp(c.y + step(rng), -1000.0F, 1000.0F),
                  std::clamp(c.z + step(rng), -1000.0F, 1000.0F));
            scene.tree->update(model);
        }
        const auto mid = std::chrono::steady_clock::now();
        {
            Octree rebuilt;
            rebuilt.initialize(ox::scene::OctreeInfo{});
            for (const auto &model : scene.models) {
                model->octreeNode = nullptr; // the tree being built places it anew
                rebuilt.insert(model);
            }
            benchmark::DoNotOptimize(rebuilt.getModelCount());
            // Back into the tree the next frame updates.
            for (const auto &model : scene.models) model->octreeNode = nullptr;
        }
        const auto end = std::chrono::steady_clock::now();
        scene.tree = std::make_unique<Octree>();
        scene.tree->initialize(ox::scene::OctreeInfo{});
        for (const auto &model : scene.models) scene.tree->insert(model);
        nanos[0] += std::chrono::duration<double, std::nano>(mid - begin).count();
        nanos[1] += std::chrono::duration<double, std::nano>(end - mid).count();
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["update_us_per_frame"] = nanos[0] / iterations / 1000.0;
    state.counters["update_ns_per_model"] = nanos[0] / iterations / static_cast<double>(movers);
    state.counters["rebuild_us"] = nanos[1] / iterations / 1000.0;
    state.counters["ratio"] = nanos[0] / nanos[1];
}
BENCHMARK(BM_OctreeUpdate_onePercentVsRebuild)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);

} // namespace
