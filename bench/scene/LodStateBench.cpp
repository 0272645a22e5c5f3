#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "scene/Camera.h"
#include "scene/LODGroup.h"
#include "scene/Model.h"
#include "scene/RenderScene.h"

namespace {

using ox::IntrusivePtr;
using ox::Node;
using ox::scene::Camera;
using ox::scene::CameraProjection;
using ox::scene::LODData;
using ox::scene::LODGroup;
using ox::scene::Model;
using ox::scene::RenderScene;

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
        IntrusivePtr<LODGroup> group(new LODGroup());
        group->node = new Node("group");
        for (float threshold : {0.5F, 0.25F, 0.1F}) {
            IntrusivePtr<LODData> lod(new LODData());
            lod->screenUsagePercentage = threshold;
            IntrusivePtr<Model> model(new Model());
            model->node = new Node("m");
            lod->addModel(model);
            group->insertLOD(group->getLodCount(), lod);
        }
        scene->addLODGroup(group);
        groups.push_back(group);
    }
    std::vector<IntrusivePtr<Camera>> cameras;
    for (size_t c = 0; c < cameraCount; ++c) {
        IntrusivePtr<Camera> camera(new Camera(nullptr));
        camera->projectionType = CameraProjection::ORTHO;
        camera->matProj.m[5] = 0.3F + static_cast<float>(c);
        camera->node = new Node("eye");
        scene->addCamera(camera);
        cameras.push_back(camera);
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
