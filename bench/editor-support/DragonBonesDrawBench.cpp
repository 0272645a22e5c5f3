// Three paths over the same 200 armatures, timed in this thread's CPU time inside one iteration:
// the runtime alone (advance and pose with slots that draw nothing), the live draw path (the
// engine's factory advancing and rendering them into the mesh buffer) and the cache path
// (playing frames baked once). Counters give each time and the two ratios.
#include <benchmark/benchmark.h>

#include <vector>

#include "../dragonbones/ArmatureBenchFixture.h"
#include "2d/RenderEntity.h"
#include "ThreePathTimes.h"
#include "base/Log.h"
#include "script/jswrapper/v8/ScriptEngine.h"
#include "core/scene-graph/Node.h"
#include "editor-support/dragonbones/ArmatureCacheMgr.h"
#include "editor-support/dragonbones/OXArmatureCacheDisplay.h"
#include "editor-support/dragonbones/OXArmatureDisplay.h"
#include "editor-support/dragonbones/OXFactory.h"
#include "editor-support/middleware/IOTypedArray.h"
#include "editor-support/middleware/MiddlewareManager.h"
#include "editor-support/middleware/Texture2D.h"
#include "layers/dragonbones/Animation.h"
#include "layers/dragonbones/Armature.h"
#include "layers/dragonbones/DragonBones.h"
#include "layers/dragonbones/TestRuntime.h"
#include "layers/dragonbones/WorldClock.h"

namespace {

using namespace dragonBones;
using namespace dragonBones::bench;

constexpr int kDrawn = 200;


void BM_DragonBonesDraw200_LiveAndCache_vsRuntimeAlone(benchmark::State &state) {
    ox::Log::slogLevel = 1;
    se::ScriptEngine engine;
    engine.start();
    const std::string json = fixtureJson(1);

    DragonBones bareWorld(nullptr);
    testing::TestFactory bareFactory(&bareWorld);
    bareFactory.parseDragonBonesData(json.c_str());

    ox::IntrusivePtr<ox::middleware::Texture2D> texture = new ox::middleware::Texture2D();
    texture->setPixelsWide(256);
    texture->setPixelsHigh(256);
    OXFactory *factory = OXFactory::getFactory();
    factory->parseDragonBonesData(json.c_str(), json.size(), "bench", 1.0F);
    factory->parseTextureAtlasData(R"({"name": "bench", "imagePath": "b.png", "width": 256, "height": 256,
        "SubTexture": [{"name": "img", "x": 0, "y": 0, "width": 32, "height": 32}]})",
                                   texture.get(), "bench");

    ox::IntrusivePtr<ox::Node> node = new ox::Node();
    ox::IntrusivePtr<ox::RenderEntity> entity = new ox::RenderEntity(ox::RenderEntityType::DYNAMIC);
    entity->setNode(node);

    std::vector<Armature *> bare;
    std::vector<OXArmatureDisplay *> live;
    std::vector<ox::IntrusivePtr<OXArmatureCacheDisplay>> cached;
    for (int i = 0; i < kDrawn; ++i) {
        bare.push_back(bareFactory.buildArmature("rig"));
        bare.back()->getAnimation()->play("a0");
        bareWorld.getClock()->add(bare.back());
        live.push_back(factory->buildArmatureDisplay("rig", "bench", "", "bench"));
        live.back()->setRenderEntity(entity);
        live.back()->getAnimation()->play("a0");
        factory->add(live.back()->armature());
        cached.push_back(new OXArmatureCacheDisplay("rig", "bench", "bench", true));
        cached.back()->setRenderEntity(entity);
        cached.back()->playAnimation("a0", 0);
    }
    auto *manager = ox::middleware::MiddlewareManager::getInstance();
    auto resetBuffers = [&] {
        manager->getMeshBuffer(6)->reset();
        manager->getAttachInfoMgr().getBuffer()->reset();
    };
    // The cache bakes its one animation before timing: its cost is paid once per asset.
    cached[0]->getArmatureCache()->updateToFrame("a0", -1);

    ox::bench::ThreePathTimes times;
    for (auto _ : state) {
        const auto t0 = ox::bench::threadNanos();
        bareWorld.advanceTime(kFrame);
        const auto t1 = ox::bench::threadNanos();
        resetBuffers();
        factory->update(kFrame);
        factory->render(0);
        const auto t2 = ox::bench::threadNanos();
        resetBuffers();
        for (auto &display : cached) {
            display->update(kFrame);
            display->render(0);
        }
        const auto t3 = ox::bench::threadNanos();
        times.runtime += t1 - t0;
        times.live += t2 - t1;
        times.cache += t3 - t2;
        entity->clearDynamicRenderDrawInfos();
    }
    times.report(state);

    cached.clear();
    for (Armature *armature : bare) {
        armature->dispose();
    }
    bareWorld.advanceTime(0.0F);
    bareFactory.clear();
    ArmatureCacheMgr::destroyInstance();
    for (OXArmatureDisplay *display : live) {
        display->dispose();
    }
    factory->update(0);
    OXFactory::destroyFactory();
    entity->setNode(nullptr);
    ox::middleware::MiddlewareManager::destroyInstance();
}
BENCHMARK(BM_DragonBonesDraw200_LiveAndCache_vsRuntimeAlone)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace
