#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <vector>

#include "BenchSceneParts.h"

namespace {

using ox::IntrusivePtr;
using ox::Node;
using ox::scene::Camera;
using ox::scene::LODGroup;
using ox::scene::Model;
using ox::scene::RenderScene;
using ox::scene::bench::addOrthoCamera;
using ox::scene::bench::addThreeLevelGroup;

// A still scene: groups of three levels (one model each) seen by orthographic cameras, nothing
// moving. Ours: the scene's update (no enabled model, so only the LOD state cache works); baseline:
// the one changed-flags test per group and camera that a still frame has to make at least.
void BM_LodStillScene_vsFlagTests(benchmark::State &state) {
    const auto groupCount = static_cast<size_t>(state.range(0));
    const size_t cameraCount = 4;
    IntrusivePtr<RenderScene> scene(new RenderScene());
    scene->initialize({"bench"});
    std::vector<IntrusivePtr<LODGroup>> groups;
    for (size_t g = 0; g < groupCount; ++g) {
        std::array<Model *, 3> levelModels{};
        for (auto &model : levelModels) {
            model = new Model();
            model->node = new Node("m");
        }
        groups.push_back(addThreeLevelGroup(*scene, levelModels));
    }
    std::vector<IntrusivePtr<Camera>> cameras;
    for (size_t c = 0; c < cameraCount; ++c) {
        cameras.push_back(addOrthoCamera(*scene, c));
    }
    scene->update(0); // captures the groups and shows the first levels
    Node::resetChangedFlags();

    double nanos[2] = {0.0, 0.0};
    size_t changed = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        scene->update(0);
        const auto mid = std::chrono::steady_clock::now();
        for (const auto &group : groups) {
            for (const auto &camera : cameras) {
                changed += (group->node->getChangedFlags() | camera->node->getChangedFlags()) != 0 ? 1 : 0;
            }
        }
        benchmark::DoNotOptimize(changed);
        const auto end = std::chrono::steady_clock::now();
        nanos[0] += std::chrono::duration<double, std::nano>(mid - begin).count();
        nanos[1] += std::chrono::duration<double, std::nano>(end - mid).count();
    }
    const auto iterations = static_cast<double>(state.iterations());
    const auto pairs = static_cast<double>(groupCount * cameraCount);
    state.counters["update_ns_per_group_camera"] = nanos[0] / iterations / pairs;
    state.counters["flag_tests_ns_per_group_camera"] = nanos[1] / iterations / pairs;
    state.counters["ratio"] = nanos[0] / nanos[1];
}
BENCHMARK(BM_LodStillScene_vsFlagTests)->Arg(500)->Arg(5000);

} // namespace
