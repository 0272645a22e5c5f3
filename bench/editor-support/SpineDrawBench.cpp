// Three paths over the same 200 skeletons, timed in this thread's CPU time inside one iteration: the runtime alone (update,
// apply, world transform), the live draw path (the same plus writing vertices and draw infos) and
// the cache path (playing frames baked once). Counters give each time and the two ratios.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "2d/RenderEntity.h"
#include "ThreePathTimes.h"
#include "script/jswrapper/v8/ScriptEngine.h"
#include "core/scene-graph/Node.h"
#include "editor-support/middleware/IOTypedArray.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "editor-support/middleware/Texture2D.h"
#include "editor-support/spine/SkeletonAnimation.h"
#include "editor-support/spine/SkeletonCacheAnimation.h"
#include "editor-support/spine/SkeletonDataMgr.h"
#include "editor-support/spine/SpineLoaders.h"
#include "spine/AnimationState.h"
#include "spine/AnimationStateData.h"
#include "spine/Atlas.h"
#include "spine/Skeleton.h"
#include "spine/SkeletonData.h"
#include "spine/SkeletonJson.h"

namespace {

constexpr int kBones = 40, kSlots = 30, kSkeletons = 200;
constexpr float kFrame = 1.0F / 60.0F;


std::string atlasText() {
    std::string text = "\npage.png\nsize: 1024,1024\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n";
    for (int i = 0; i < kSlots; ++i) {
        text += "r" + std::to_string(i) + "\n  rotate: false\n  xy: " + std::to_string(i % 30 * 32) + ", " +
                std::to_string(i / 30 * 32) + "\n  size: 32, 32\n  orig: 32, 32\n  offset: 0, 0\n  index: -1\n";
    }
    return text;
}

// A chain-and-fan of bones, a region per slot, one second of turning bones (looped).
std::string skeletonJson() {
    std::string j = R"({"skeleton":{"spine":"3.8.99"},"bones":[{"name":"b0"})";
    for (int i = 1; i < kBones; ++i) {
        j += R"(,{"name":"b)" + std::to_string(i) + R"(","parent":"b)" + std::to_string(i / 3) +
             R"(","x":12,"rotation":)" + std::to_string(i * 7 % 40) + "}";
    }
    j += R"(],"slots":[)";
    for (int i = 0; i < kSlots; ++i) {
        j += std::string(i ? "," : "") + R"({"name":"s)" + std::to_string(i) + R"(","bone":"b)" +
             std::to_string(i % kBones) + R"(","attachment":"r)" + std::to_string(i) + R"("})";
    }
    j += R"(],"skins":[{"name":"default","attachments":{)";
    for (int i = 0; i < kSlots; ++i) {
        j += std::string(i ? "," : "") + R"("s)" + std::to_string(i) + R"(":{"r)" + std::to_string(i) +
             R"(":{"width":32,"height":32}})";
    }
    j += R"(}}],"animations":{"turn":{"bones":{)";
    for (int i = 0; i < kBones; ++i) {
        j += std::string(i ? "," : "") + R"("b)" + std::to_string(i) +
             R"(":{"rotate":[{"angle":0},{"time":0.5,"angle":)" + std::to_string(10 + i % 5 * 8) +
             R"(},{"time":1,"angle":0}]})";
    }
    return j + "}}}}";
}

void BM_SpineDraw200_LiveAndCache_vsRuntimeAlone(benchmark::State &state) {
    se::ScriptEngine engine;
    engine.start();
    ox::IntrusivePtr<ox::middleware::Texture2D> texture = new ox::middleware::Texture2D();
    ox::OrvixkitTextureLoader textureLoader;
    const std::string atlas = atlasText();
    const std::string json = skeletonJson();
    ox::spAtlasPage_setCustomTextureLoader([&](const char *) { return texture.get(); });
    auto *pageAtlas = new spine::Atlas(atlas.c_str(), static_cast<int>(atlas.size()), "", &textureLoader);
    ox::spAtlasPage_setCustomTextureLoader(nullptr);
    auto *loader = new ox::OrvixkitAtlasAttachmentLoader(pageAtlas);
    spine::SkeletonJson reader(loader);
    spine::SkeletonData *data = reader.readSkeletonData(json.c_str());
    if (data == nullptr) {
        state.SkipWithError("fixture skeleton not read");
        return;
    }
    ox::SkeletonDataMgr::getInstance()->setSkeletonData("bench", data, pageAtlas, loader, {});

    ox::IntrusivePtr<ox::Node> node = new ox::Node();
    ox::IntrusivePtr<ox::RenderEntity> entity = new ox::RenderEntity(ox::RenderEntityType::DYNAMIC);
    entity->setNode(node);

    spine::AnimationStateData stateData(data);
    std::vector<std::unique_ptr<spine::Skeleton>> bare;
    std::vector<std::unique_ptr<spine::AnimationState>> bareStates;
    std::vector<ox::IntrusivePtr<ox::SkeletonAnimation>> live;
    std::vector<ox::IntrusivePtr<ox::SkeletonCacheAnimation>> cached;
    for (int i = 0; i < kSkeletons; ++i) {
        bare.push_back(std::make_unique<spine::Skeleton>(data));
        bareStates.push_back(std::make_unique<spine::AnimationState>(&stateData));
        bareStates.back()->setAnimation(0, "turn", true);
        live.push_back(new ox::SkeletonAnimation());
        live.back()->initWithUUID("bench");
        live.back()->setRenderEntity(entity);
        live.back()->setAnimation(0, "turn", true);
        cached.push_back(new ox::SkeletonCacheAnimation("bench", true));
        cached.back()->setRenderEntity(entity);
        cached.back()->setAnimation("turn", true);
    }
    auto *manager = ox::middleware::MiddlewareManager::getInstance();
    auto resetBuffers = [&] {
        manager->getMeshBuffer(6)->reset();
        manager->getMeshBuffer(7)->reset();
        manager->getAttachInfoMgr().getBuffer()->reset();
    };
    // The cache bakes its one animation before timing: its cost is paid once per asset.
    for (int i = 0; i < 70; ++i) {
        cached[0]->update(kFrame);
    }

    ox::bench::ThreePathTimes times;
    for (auto _ : state) {
        const auto t0 = ox::bench::threadNanos();
        for (int i = 0; i < kSkeletons; ++i) {
            bareStates[i]->update(kFrame);
            bareStates[i]->apply(*bare[i]);
            bare[i]->updateWorldTransform();
        }
        const auto t1 = ox::bench::threadNanos();
        resetBuffers();
        for (auto &animation : live) {
            animation->update(kFrame);
            animation->render(0);
        }
        const auto t2 = ox::bench::threadNanos();
        resetBuffers();
        for (auto &animation : cached) {
            animation->update(kFrame);
            animation->render(0);
        }
        const auto t3 = ox::bench::threadNanos();
        times.runtime += t1 - t0;
        times.live += t2 - t1;
        times.cache += t3 - t2;
        entity->clearDynamicRenderDrawInfos();
    }
    times.report(state);

    live.clear();
    cached.clear();
    entity->setNode(nullptr);
    ox::SkeletonCacheMgr::destroyInstance();
    ox::SkeletonDataMgr::destroyInstance();
    ox::middleware::MiddlewareManager::destroyInstance();
}
BENCHMARK(BM_SpineDraw200_LiveAndCache_vsRuntimeAlone)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace
